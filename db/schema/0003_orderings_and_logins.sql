-- Schema version 3: orderings the database hands out stay distinct between sessions
-- whose snapshots do not see each other's rows; logins of any length in the logs;
-- the mail queue's sending counters start at 0.

-- One row per ordering handed out to a live row of a group. Its key is checked against
-- every committed row, not only those a session's snapshot sees, so a session that
-- started before a concurrent insert of the same group still gets another number.
create table dbo.ordering_claims (
  table_name text not null,
  group_id integer not null,
  ordering integer not null,
  primary key (table_name, group_id, ordering)
);

alter table dbo.sys_logs alter column user_login type varchar(50);
alter table dbo.sys_data_audits alter column user_login type varchar(50);

alter table dbo.mails alter column _ct set default 0, alter column _tt set default 0;

update dbo.wersja set db_version = 3;
