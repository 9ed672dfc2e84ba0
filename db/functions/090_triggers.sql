-- Values the database keeps itself: the client never writes them (or only resets them).

-- ordering of rows inserted without it: after the live rows of the same group, whose
-- column is the trigger's argument. The advisory lock keeps two inserts of one group
-- apart, but the snapshot of the second may be older than the first's commit and miss
-- its row. So every number handed out is also claimed in ordering_claims, whose key is
-- checked against every committed claim: a number taken meanwhile moves the row on.
create or replace function dbo.trg_next_ordering() returns trigger
language plpgsql
as $$
declare
  v_group integer;
  v_next integer;
begin
  if new.ordering is not null then
    return new;
  end if;
  execute format('select ($1).%I', tg_argv[0]) using new into v_group;
  perform pg_advisory_xact_lock(hashtext(tg_table_schema || '.' || tg_table_name), coalesce(v_group, 0));
  execute format('select coalesce(max(ordering), 0) + 1 from %I.%I where %I is not distinct from $1'
                 ' and sys_deleted is distinct from ''yes''', tg_table_schema, tg_table_name, tg_argv[0])
    using v_group into v_next;
  loop
    begin
      insert into dbo.ordering_claims (table_name, group_id, ordering)
      values (tg_table_name, dbo.ordering_group_key(v_group), v_next);
      exit;
    exception when unique_violation then
      select greatest(v_next, max(C.ordering)) + 1 into v_next
      from dbo.ordering_claims C
      where C.table_name = tg_table_name and C.group_id = dbo.ordering_group_key(v_group);
    end;
  end loop;
  new.ordering := v_next;
  return new;
end
$$;

-- Rows without a group share one key apart from every real group id.
create or replace function dbo.ordering_group_key(p_group integer) returns integer
language sql immutable
as $$
  select coalesce(p_group, -2147483648)
$$;

-- A row that leaves the live rows frees its number for the next insert; one that comes
-- back claims it again. A claim that another session touches at the same time is left
-- as it is: at worst a later row skips that number.
create or replace function dbo.trg_release_ordering() returns trigger
language plpgsql
as $$
declare
  v_group integer;
begin
  if tg_op = 'DELETE' or new.sys_deleted is not distinct from 'yes' then
    if old.ordering is null or old.sys_deleted is not distinct from 'yes' then
      return null;
    end if;
    execute format('select ($1).%I', tg_argv[0]) using old into v_group;
    begin
      delete from dbo.ordering_claims
      where table_name = tg_table_name and group_id = dbo.ordering_group_key(v_group)
        and ordering = old.ordering;
    exception when serialization_failure then
      null;
    end;
  elsif old.sys_deleted is not distinct from 'yes' and new.ordering is not null then
    execute format('select ($1).%I', tg_argv[0]) using new into v_group;
    begin
      insert into dbo.ordering_claims (table_name, group_id, ordering)
      values (tg_table_name, dbo.ordering_group_key(v_group), new.ordering);
    exception when unique_violation or serialization_failure then
      null;
    end;
  end if;
  return null;
end
$$;

create or replace trigger postepowania_osoby_ordering before insert on dbo.postepowania_osoby
  for each row execute function dbo.trg_next_ordering('dokument_id');
create or replace trigger postepowania_osoby_ordering_release after update of sys_deleted or delete on dbo.postepowania_osoby
  for each row execute function dbo.trg_release_ordering('dokument_id');
create or replace trigger postepowania_etapy_ordering before insert on dbo.postepowania_etapy
  for each row execute function dbo.trg_next_ordering('dokument_id');
create or replace trigger postepowania_etapy_ordering_release after update of sys_deleted or delete on dbo.postepowania_etapy
  for each row execute function dbo.trg_release_ordering('dokument_id');
create or replace trigger szablony_postepowan_osoby_ordering before insert on dbo.szablony_postepowan_osoby
  for each row execute function dbo.trg_next_ordering('szablon_id');
create or replace trigger szablony_postepowan_osoby_ordering_release after update of sys_deleted or delete on dbo.szablony_postepowan_osoby
  for each row execute function dbo.trg_release_ordering('szablon_id');
create or replace trigger uzytkownicy_domyslni_uczestnicy_ordering before insert on dbo.uzytkownicy_domyslni_uczestnicy_postepowania
  for each row execute function dbo.trg_next_ordering('uzytkownik_id');
create or replace trigger uzytkownicy_domyslni_uczestnicy_ordering_release after update of sys_deleted or delete on dbo.uzytkownicy_domyslni_uczestnicy_postepowania
  for each row execute function dbo.trg_release_ordering('uzytkownik_id');
create or replace trigger users_datasets_ordering before insert on dbo.users_datasets
  for each row execute function dbo.trg_next_ordering('user_id');
create or replace trigger users_datasets_ordering_release after update of sys_deleted or delete on dbo.users_datasets
  for each row execute function dbo.trg_release_ordering('user_id');
create or replace trigger typy_dokumentow_pola_dodatkowe_ordering before insert on dbo.typy_dokumentow_pola_dodatkowe
  for each row execute function dbo.trg_next_ordering('typ_id');
create or replace trigger typy_dokumentow_pola_dodatkowe_ordering_release after update of sys_deleted or delete on dbo.typy_dokumentow_pola_dodatkowe
  for each row execute function dbo.trg_release_ordering('typ_id');
create or replace trigger document_types_datasets_ordering before insert on dbo.document_types_datasets
  for each row execute function dbo.trg_next_ordering('document_type_id');
create or replace trigger document_types_datasets_ordering_release after update of sys_deleted or delete on dbo.document_types_datasets
  for each row execute function dbo.trg_release_ordering('document_type_id');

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
create or replace function dbo.document_customers_names(p_document integer) returns varchar
language sql stable
as $$
  select left(string_agg(K.nazwa, ', ' order by K.nazwa, K.id), 400)
  from dbo.dokumenty_kontrahenci DK
  join dbo.kontrahenci K on K.id = DK.kontrahent_id and K.sys_deleted = 'no'
  where DK.dokument_id = p_document and DK.sys_deleted = 'no'
$$;

-- Whoever writes a document row writes the names it sees, so the text catches up with
-- links it could not write (below) at the document's next change, at the latest when
-- its window gives up the edit lock.
create or replace function dbo.trg_document_names() returns trigger
language plpgsql
as $$
begin
  new.customers_names := dbo.document_customers_names(new.id);
  return new;
end
$$;

create or replace trigger dokumenty_names before insert or update on dbo.dokumenty
  for each row execute function dbo.trg_document_names();

-- A change of links or of a contractor rewrites the names of its documents when its
-- transaction commits, so that it holds no document row while it runs. A document whose
-- row another session has changed or holds, or which is open in a record window, is
-- left to its own writer: writing it here would make one of the two transactions fail
-- under snapshot isolation. Runs as the owner: documents the writer may not
-- see get their names too.
create or replace function dbo.refresh_customers_names(p_documents integer[]) returns void
language plpgsql security definer set search_path = dbo, pg_temp
as $$
declare
  v_id integer;
begin
  for v_id in select distinct unnest(p_documents) loop
    begin
      perform 1 from dbo.dokumenty D
      where D.id = v_id and coalesce(D.sys_edit_user, 0) = 0
        and D.customers_names is distinct from dbo.document_customers_names(v_id)
      for no key update nowait;
      if found then
        update dbo.dokumenty set customers_names = dbo.document_customers_names(v_id) where id = v_id;
      end if;
    exception when lock_not_available or serialization_failure then
      null;
    end;
  end loop;
end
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

-- Deferred triggers cannot be replaced in place.
drop trigger if exists dokumenty_kontrahenci_names on dbo.dokumenty_kontrahenci;
create constraint trigger dokumenty_kontrahenci_names
  after insert or update or delete on dbo.dokumenty_kontrahenci
  deferrable initially deferred
  for each row execute function dbo.trg_document_customers_changed();

-- As the owner: the contractor's documents that the writer may not see are renamed too.
create or replace function dbo.trg_customer_renamed() returns trigger
language plpgsql security definer set search_path = dbo, pg_temp
as $$
begin
  if new.nazwa is distinct from old.nazwa or new.sys_deleted is distinct from old.sys_deleted then
    perform dbo.refresh_customers_names(
      array(select DK.dokument_id from dbo.dokumenty_kontrahenci DK where DK.kontrahent_id = new.id));
  end if;
  return null;
end
$$;

drop trigger if exists kontrahenci_names on dbo.kontrahenci;
create constraint trigger kontrahenci_names after update of nazwa, sys_deleted on dbo.kontrahenci
  deferrable initially deferred
  for each row execute function dbo.trg_customer_renamed();
