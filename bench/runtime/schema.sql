-- The table of the run-time benchmark.
create table t(k integer primary key, name text, qty integer, price real);
