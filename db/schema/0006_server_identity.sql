-- Schema version 6: the server knows which application user a session works
-- for. Sign-in, its tokens, the session bindings and the password digests live
-- in schema arvena_auth, which members cannot reach: only the definer functions
-- of dbo (functions/015_identity.sql) read and write it.

create schema if not exists arvena_crypto;
create extension if not exists pgcrypto with schema arvena_crypto;

create schema if not exists arvena_auth;

-- One row: the bcrypt cost of new digests (tests keep it low).
create table arvena_auth.config (
  id boolean primary key default true check (id),
  bcrypt_cost integer not null default 10 check (bcrypt_cost between 4 and 16)
);
insert into arvena_auth.config default values;

-- The digest the client computes (SHA-1 of password, "@" and id), kept only
-- wrapped in bcrypt. A user without a row has no password and signs in with
-- any; one whose digest is that of the empty password has none either, but
-- signs in only with the empty one.
create table arvena_auth.digests (
  -- Deferred: a new user's digest is stored by the trigger before his row exists.
  user_id integer primary key references dbo.uzytkownicy (id) on delete cascade deferrable initially deferred,
  hash text not null,
  empty_password boolean not null default false,
  failures integer not null default 0,
  last_failure timestamptz
);

-- Tokens bind further sessions without the password: 'C' a client's (its second
-- connection, a reconnect, a second copy on the same desktop), 'M' the tray
-- monitor's narrow one, 'S' a session of the schema's owner (maintenance; only
-- the owner can issue it). Only their SHA-256 is kept.
create table arvena_auth.tokens (
  hash bytea primary key,
  kind char(1) not null check (kind in ('C', 'M', 'S')),
  user_id integer references dbo.uzytkownicy (id) on delete cascade,
  computer_name varchar(255),
  -- Signed-in clients using a client token (a second copy signs in with the
  -- first one's); the last sign-out revokes it.
  sign_ins integer not null default 0,
  issued timestamptz not null default now(),
  check (kind = 'S' or user_id is not null)
);
create index tokens_user_idx on arvena_auth.tokens (user_id, kind);

-- The schema's owner keeps both schemas; members get no usage of either.
alter schema arvena_auth owner to arvena_owner;
alter table arvena_auth.config owner to arvena_owner;
alter table arvena_auth.digests owner to arvena_owner;
alter table arvena_auth.tokens owner to arvena_owner;
grant usage on schema arvena_crypto to arvena_owner;

-- Digests leave the users table: wrapped in place, then blanked.
insert into arvena_auth.digests (user_id, hash, empty_password)
select U.id, arvena_crypto.crypt(U.pass, arvena_crypto.gen_salt('bf', (select bcrypt_cost from arvena_auth.config))),
       U.pass = encode(arvena_crypto.digest(convert_to('@' || U.id::text, 'UTF8'), 'sha1'), 'hex')
from dbo.uzytkownicy U
where coalesce(U.pass, '') <> '';
update dbo.uzytkownicy set pass = null where pass is not null;

update dbo.wersja set db_version = 6;
