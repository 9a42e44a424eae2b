// The scanner of SQL text (filled in by the scanner work).
