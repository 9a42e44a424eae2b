// The sqlcodes with their SQLSTATEs and texts (filled in by the code-table work).
