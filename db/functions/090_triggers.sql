-- Values the database keeps itself: the client never writes them (or only resets them).

-- ordering of rows inserted without it: after the live rows of the same group, whose
-- column is the trigger's argument. The advisory lock keeps two inserts of one group
-- apart on the server; the client inserts into one group from one window at a time.
create or replace function dbo.trg_next_ordering() returns trigger
language plpgsql
as $$
declare
  v_group integer;
begin
  if new.ordering is not null then
    return new;
  end if;
  execute format('select ($1).%I', tg_argv[0]) using new into v_group;
  perform pg_advisory_xact_lock(hashtext(tg_table_schema || '.' || tg_table_name), coalesce(v_group, 0));
  execute format('select coalesce(max(ordering), 0) + 1 from %I.%I where %I is not distinct from $1'
                 ' and sys_deleted is distinct from ''yes''', tg_table_schema, tg_table_name, tg_argv[0])
    using v_group into new.ordering;
  return new;
end
$$;

create or replace trigger postepowania_osoby_ordering before insert on dbo.postepowania_osoby
  for each row execute function dbo.trg_next_ordering('dokument_id');
create or replace trigger postepowania_etapy_ordering before insert on dbo.postepowania_etapy
  for each row execute function dbo.trg_next_ordering('dokument_id');
create or replace trigger szablony_postepowan_osoby_ordering before insert on dbo.szablony_postepowan_osoby
  for each row execute function dbo.trg_next_ordering('szablon_id');
create or replace trigger uzytkownicy_domyslni_uczestnicy_ordering
  before insert on dbo.uzytkownicy_domyslni_uczestnicy_postepowania
  for each row execute function dbo.trg_next_ordering('uzytkownik_id');
create or replace trigger users_datasets_ordering before insert on dbo.users_datasets
  for each row execute function dbo.trg_next_ordering('user_id');
create or replace trigger typy_dokumentow_pola_dodatkowe_ordering before insert on dbo.typy_dokumentow_pola_dodatkowe
  for each row execute function dbo.trg_next_ordering('typ_id');
create or replace trigger document_types_datasets_ordering before insert on dbo.document_types_datasets
  for each row execute function dbo.trg_next_ordering('document_type_id');

-- A file row written with an explicit NULL transfer flag still reads as available.
create or replace function dbo.trg_file_transfer() returns trigger
language plpgsql
as $$
begin
  new.transfer := coalesce(new.transfer, 'no');
  return new;
end
$$;

create or replace trigger pliki_transfer before insert or update on dbo.pliki
  for each row execute function dbo.trg_file_transfer();
create or replace trigger kontrahenci_pliki_transfer before insert or update on dbo.kontrahenci_pliki
  for each row execute function dbo.trg_file_transfer();
create or replace trigger szablony_postepowan_pliki_transfer before insert or update on dbo.szablony_postepowan_pliki
  for each row execute function dbo.trg_file_transfer();
create or replace trigger postepowania_etapy_pliki_transfer before insert or update on dbo.postepowania_etapy_pliki
  for each row execute function dbo.trg_file_transfer();
create or replace trigger szablony_dokumentow_transfer before insert or update on dbo.szablony_dokumentow
  for each row execute function dbo.trg_file_transfer();

-- A document file's version goes up with every new content (the preview cache and the
-- change history key on it) and the file is marked changed for the document's script.
create or replace function dbo.trg_pliki_content() returns trigger
language plpgsql
as $$
begin
  if tg_op = 'INSERT' then
    new.wersja := coalesce(new.wersja, 0);
    if octet_length(new.plik) > 0 then
      new.wersja := new.wersja + 1;
      new.zmodyfikowany := 'yes';
    end if;
  elsif new.plik is distinct from old.plik then
    new.wersja := coalesce(old.wersja, 0) + 1;
    new.zmodyfikowany := 'yes';
  end if;
  return new;
end
$$;

create or replace trigger pliki_content before insert or update of plik on dbo.pliki
  for each row execute function dbo.trg_pliki_content();

-- A stage's file copy carried over unchanged (poprzednie_id 0 or more) keeps sys_date
-- NULL; a copy added at the stage, or whose content changes, gets the time and the mark.
create or replace function dbo.trg_stage_file_content() returns trigger
language plpgsql
as $$
begin
  if tg_op = 'INSERT' then
    if coalesce(new.poprzednie_id, -1) < 0 then
      new.sys_date := coalesce(new.sys_date, localtimestamp);
      new.zmodyfikowany := 'yes';
    end if;
  elsif new.plik is distinct from old.plik then
    new.sys_date := localtimestamp;
    new.zmodyfikowany := 'yes';
  end if;
  return new;
end
$$;

create or replace trigger postepowania_etapy_pliki_content
  before insert or update of plik on dbo.postepowania_etapy_pliki
  for each row execute function dbo.trg_stage_file_content();

-- The history row is marked when its copies change: one added at the stage, new content,
-- a copy deleted or restored. Carrying copies over is no change.
create or replace function dbo.trg_stage_files_changed() returns trigger
language plpgsql
as $$
declare
  v_stage integer;
begin
  if tg_op = 'DELETE' then
    v_stage := old.postepowanie_etap_id;
  elsif tg_op = 'INSERT' then
    if coalesce(new.poprzednie_id, -1) >= 0 then
      return null;
    end if;
    v_stage := new.postepowanie_etap_id;
  else
    if new.sys_date is not distinct from old.sys_date
       and new.sys_deleted is not distinct from old.sys_deleted then
      return null;
    end if;
    v_stage := new.postepowanie_etap_id;
  end if;
  update dbo.postepowania_etapy set zmodyfikowane_pliki = 'yes'
  where id = v_stage and zmodyfikowane_pliki is distinct from 'yes';
  return null;
end
$$;

create or replace trigger postepowania_etapy_pliki_changed
  after insert or update of plik, sys_deleted or delete on dbo.postepowania_etapy_pliki
  for each row execute function dbo.trg_stage_files_changed();

-- dokumenty.customers_names: the names of the document's live contractors, as stored.
create or replace function dbo.refresh_customers_names(p_documents integer[]) returns void
language sql
as $$
  update dbo.dokumenty D set customers_names = N.names
  from (
    select ids.id,
           (select left(string_agg(K.nazwa, ', ' order by K.nazwa, K.id), 400)
            from dbo.dokumenty_kontrahenci DK
            join dbo.kontrahenci K on K.id = DK.kontrahent_id and K.sys_deleted = 'no'
            where DK.dokument_id = ids.id and DK.sys_deleted = 'no') as names
    from (select distinct unnest(p_documents) as id) ids
  ) N
  where D.id = N.id and D.customers_names is distinct from N.names
$$;

create or replace function dbo.trg_document_customers_changed() returns trigger
language plpgsql
as $$
begin
  if tg_op = 'INSERT' then
    perform dbo.refresh_customers_names(array[new.dokument_id]);
  elsif tg_op = 'DELETE' then
    perform dbo.refresh_customers_names(array[old.dokument_id]);
  else
    perform dbo.refresh_customers_names(array[new.dokument_id, old.dokument_id]);
  end if;
  return null;
end
$$;

create or replace trigger dokumenty_kontrahenci_names
  after insert or update or delete on dbo.dokumenty_kontrahenci
  for each row execute function dbo.trg_document_customers_changed();

create or replace function dbo.trg_customer_renamed() returns trigger
language plpgsql
as $$
begin
  if new.nazwa is distinct from old.nazwa or new.sys_deleted is distinct from old.sys_deleted then
    perform dbo.refresh_customers_names(
      array(select DK.dokument_id from dbo.dokumenty_kontrahenci DK where DK.kontrahent_id = new.id));
  end if;
  return null;
end
$$;

create or replace trigger kontrahenci_names after update of nazwa, sys_deleted on dbo.kontrahenci
  for each row execute function dbo.trg_customer_renamed();
