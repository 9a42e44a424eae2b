-- The tables of the cursor benchmark beside writes: the cursor reads t,
-- the program writes log.
create table t(k integer primary key, name text, qty integer, price real);
create table log(k integer, note text);
