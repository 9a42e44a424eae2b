-- The sample database of the examples: departments, their staff, the
-- orders the staff took, and a log of salary raises.
--   sqlite3 sample.db < examples/sample.sql
CREATE TABLE departments (
  id     INTEGER PRIMARY KEY,
  title  VARCHAR(30) NOT NULL
);

CREATE TABLE staff (
  id      INTEGER PRIMARY KEY,
  name    VARCHAR(20) NOT NULL,
  dept    INTEGER REFERENCES departments(id),
  salary  REAL,
  bonus   REAL,
  hired   DATE
);

CREATE TABLE orders (
  id      INTEGER PRIMARY KEY,
  staff   INTEGER NOT NULL REFERENCES staff(id),
  placed  DATE NOT NULL,
  amount  REAL NOT NULL
);

CREATE TABLE raises (
  dept     INTEGER NOT NULL,
  percent  REAL NOT NULL,
  changed  INTEGER NOT NULL
);

INSERT INTO departments VALUES (10, 'Engineering');
INSERT INTO departments VALUES (20, 'Sales');
INSERT INTO departments VALUES (30, 'Accounts');

INSERT INTO staff VALUES (1, 'Ada',     10, 7200.0, NULL,  '2019-03-01');
INSERT INTO staff VALUES (2, 'Grace',   10, 6900.0, 500.0, '2020-07-15');
INSERT INTO staff VALUES (3, 'Edsger',  10, NULL,   NULL,  '2024-01-08');
INSERT INTO staff VALUES (4, 'Barbara', 20, 5100.0, 800.0, '2018-11-20');
INSERT INTO staff VALUES (5, 'Ken',     20, 4800.0, NULL,  '2021-05-03');
INSERT INTO staff VALUES (6, 'Frances', 30, 5600.0, NULL,  '2017-09-12');

INSERT INTO orders VALUES (1, 4, '2026-01-05', 1200.0);
INSERT INTO orders VALUES (2, 4, '2026-02-11', 340.5);
INSERT INTO orders VALUES (3, 5, '2026-02-12', 89.9);
INSERT INTO orders VALUES (4, 5, '2026-03-01', 2310.0);
