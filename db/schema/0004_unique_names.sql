-- Schema version 4: the names the windows check as unique over the whole table
-- are kept unique by the database too, so two workstations saving at once
-- cannot both pass the window's check. Rows the window's check counts: every
-- row not deleted, unconfirmed new rows included, compared lower-cased; rows
-- without a value yet (NULL or empty) never collide.

create unique index datasets_name_key on dbo.datasets (lower(name))
  where sys_deleted <> 'yes' and name <> '';

create unique index datasheets_name_key on dbo.datasheets (lower(name))
  where sys_deleted <> 'yes' and name <> '';
create unique index datasheets_internal_name_key on dbo.datasheets (lower(internal_name))
  where sys_deleted <> 'yes' and internal_name <> '';

create unique index typy_dokumentow_nazwa_key on dbo.typy_dokumentow (lower(nazwa))
  where sys_deleted <> 'yes' and nazwa <> '';

-- The contractor number is checked among live contractors only.
create unique index kontrahenci_numer_key on dbo.kontrahenci (lower(numer))
  where sys_deleted = 'no' and numer <> '';

update dbo.wersja set db_version = 4;
