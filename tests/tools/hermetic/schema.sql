-- The payroll database as the program expects it.
CREATE TABLE staff (
  id INTEGER PRIMARY KEY,
  name VARCHAR(20) NOT NULL,
  salary DOUBLE PRECISION
);
