-- The schema changes the client makes: additional fields (a column of a
-- table) and data-set tables. Clients have no DDL rights; these functions run
-- as the schema's owner, so they accept only checked identifiers, the tables
-- such changes are meant for and the field types' own column types, and only
-- from a user holding the right of the window that asks for them (the field
-- definitions, the data sets) with the flag of adding or deleting.

-- Inside a definer function: raises "no right" (AR001) unless the session's
-- login is a member of the schema's owner (the tool) or its bound user holds
-- the right.
create or replace function dbo.app_require_caller_right(right_name text, flag text) returns void
language plpgsql stable
as $$
begin
  if not pg_has_role(session_user, 'arvena_owner', 'MEMBER') then
    perform dbo.app_require_right(right_name, flag);
  end if;
end
$$;

-- A name from data, as the identifier it becomes (unquoted names fold to lower case).
create or replace function dbo.checked_identifier(name text) returns text
language plpgsql immutable set search_path = dbo, pg_temp as $$
begin
  if name is null or name !~ '^[A-Za-z0-9_]{1,63}$' then
    raise exception 'Nieprawidłowy identyfikator "%" (dozwolone: litery A-Z, cyfry, "_").', name
      using errcode = 'invalid_parameter_value';
  end if;
  return lower(name);
end
$$;

-- The data-set table of a system name.
create or replace function dbo.dataset_table_name(system_name text) returns text
language plpgsql immutable set search_path = dbo, pg_temp as $$
declare
  t text := 'datasets_ext_' || dbo.checked_identifier(system_name);
begin
  if length(t) > 63 then
    raise exception 'Identyfikator zbioru danych "%" jest za długi.', system_name
      using errcode = 'invalid_parameter_value';
  end if;
  return t;
end
$$;

-- A table that may get additional fields: the four of the field register, the
-- proceeding templates (which copy the documents' fields) and the data-set tables.
create or replace function dbo.field_table(table_name text) returns text
language plpgsql stable set search_path = dbo, pg_temp as $$
declare
  t text := dbo.checked_identifier(table_name);
begin
  if t in ('dokumenty', 'kontrahenci', 'zadania', 'uzytkownicy', 'szablony_postepowan')
     or (t like 'datasets\_ext\_%' and to_regclass('dbo.' || t) is not null) then
    return t;
  end if;
  raise exception 'Tabela "%" nie przyjmuje pól dodatkowych.', table_name
    using errcode = 'invalid_parameter_value';
end
$$;

-- The column type and default of a field type (size: characters of a text field).
create or replace function dbo.field_column_type(field_type text, field_size integer) returns text
language plpgsql immutable set search_path = dbo, pg_temp as $$
begin
  case field_type
    when 'T', 'L', 'X', 'H' then
      if field_size is null or field_size not between 1 and 4000 then
        raise exception 'Nieprawidłowy rozmiar pola tekstowego: % (dozwolone 1-4000).', field_size
          using errcode = 'invalid_parameter_value';
      end if;
      return format('varchar(%s) default %L', field_size, '');
    when 'C' then return 'dbo.yes_no default ''no''';
    when 'D' then return 'timestamp';
    when 'N' then return 'integer';
    when 'R' then return 'numeric(17,2)';
    else
      raise exception 'Nieznany typ pola "%".', field_type using errcode = 'invalid_parameter_value';
  end case;
end
$$;

-- Refuses a new column of a table near the server's limit of 1600 columns,
-- which counts dropped columns too (their numbers are never reused). The last
-- twenty are left for the program's own columns of later versions.
create or replace function dbo.check_column_room(p_table text) returns void
language plpgsql stable set search_path = dbo, pg_temp as $$
declare
  v_used integer;
begin
  select count(*) into v_used from pg_attribute
  where attrelid = format('dbo.%I', p_table)::regclass and attnum > 0;
  if v_used >= 1580 then
    raise exception 'Tabela "%" ma już % kolumn (licząc usunięte pola), a serwer przyjmuje najwyżej 1600; nie można dodać kolejnego pola.',
      p_table, v_used using errcode = 'too_many_columns';
  end if;
end
$$;

-- Adds an additional field's column; it is marked as one, so that only such
-- columns can be dropped again.
create or replace function dbo.add_field(table_name text, field_name text, field_type text, field_size integer)
returns void language plpgsql security definer set search_path = dbo, pg_temp as $$
declare
  t text := dbo.field_table(table_name);
  c text := dbo.checked_identifier(field_name);
begin
  perform dbo.app_require_caller_right('ustawienia_pola_dodatkowe', 'dodawanie');
  perform dbo.check_column_room(t);
  execute format('alter table dbo.%I add column %I %s', t, c, dbo.field_column_type(field_type, field_size));
  execute format('comment on column dbo.%I.%I is %L', t, c, 'additional field');
end
$$;

-- Drops an additional field's column (never a column of the schema itself).
create or replace function dbo.drop_field(table_name text, field_name text)
returns void language plpgsql security definer set search_path = dbo, pg_temp as $$
declare
  t text := dbo.field_table(table_name);
  c text := dbo.checked_identifier(field_name);
begin
  perform dbo.app_require_caller_right('ustawienia_pola_dodatkowe', 'usuwanie');
  if coalesce(col_description(format('dbo.%I', t)::regclass,
                              (select attnum from pg_attribute
                               where attrelid = format('dbo.%I', t)::regclass and attname = c and not attisdropped)),
              '') <> 'additional field' then
    raise exception 'Kolumna "%" tabeli "%" nie jest polem dodatkowym.', field_name, table_name
      using errcode = 'invalid_parameter_value';
  end if;
  execute format('alter table dbo.%I drop column %I', t, c);
end
$$;

-- Creates the table of a data set: its rows, their optional links to a
-- document, a contractor and a user, and the columns every record has.
create or replace function dbo.create_dataset_table(system_name text)
returns void language plpgsql security definer set search_path = dbo, pg_temp as $$
begin
  perform dbo.app_require_caller_right('settings_datasets', 'dodawanie');
  execute format($f$create table dbo.%I (
      id integer generated by default as identity primary key,
      creation_date timestamp default localtimestamp,
      document_id integer,
      customer_id integer,
      user_id integer,
      sys_deleted dbo.row_state default 'no',
      sys_date timestamp default localtimestamp,
      sys_user integer,
      sys_edit_user integer,
      sys_edit integer)$f$, dbo.dataset_table_name(system_name));
end
$$;

create or replace function dbo.drop_dataset_table(system_name text)
returns void language plpgsql security definer set search_path = dbo, pg_temp as $$
begin
  perform dbo.app_require_caller_right('settings_datasets', 'usuwanie');
  execute format('drop table dbo.%I', dbo.dataset_table_name(system_name));
end
$$;
