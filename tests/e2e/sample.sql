-- The database the end-to-end programs run against: a few rows with
-- nulls and long texts, many rows for cursors, and constraints to break.
create table staff(
  id integer primary key,
  name text not null,
  dept text,
  salary real,
  hired date,
  start time,
  active integer,
  note text
);
insert into staff values
  (1, 'Ann', 'Sales', 52000.5, '2019-04-01', '08:30:00', 1, 'team lead'),
  (2, 'Bartholomew', null, null, '2021-11-15', '13:45:10', 0, null),
  (3, 'Cy', 'Ops', 41000, '2023-01-09', '22:05:00', 1, 'night shift');

create table numbers(n integer primary key, square integer not null);
with recursive seq(i) as (select 1 union all select i + 1 from seq where i < 5000)
insert into numbers select i, i * i from seq;

create table ledger(
  id integer primary key,
  what text not null unique,
  amount integer check (amount >= 0)
);

-- Values at the edges of what host variables hold: long texts, wide and
-- unsigned numbers, bytes, exact decimals.
create table holder(
  id integer primary key,
  label text,
  big bigint,
  data bytea,
  amount numeric(31,2)
);

-- A column whose name holds an apostrophe, and texts that hold colons.
create table quoting(
  id integer primary key,
  "o'k" integer,
  c text
);
insert into quoting values (1, 1, 'plain'), (2, 0, ':x:y'), (3, 0, 'it''s: here');
