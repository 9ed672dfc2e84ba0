-- Numbers, counts and checks over every document, those the caller may not
-- see included: a number must not repeat because its holder is hidden from
-- whoever numbers. They answer with numbers and yes/no only.

-- Whether a main document other than p_document holds the registration number.
create or replace function dbo.document_number_taken(p_number text, p_document integer) returns boolean
language sql stable security definer set search_path = dbo, pg_temp
as $$
  select exists (select 1 from dbo.dokumenty
                 where lower(btrim(nr_rejestracyjny)) = lower(btrim(p_number)) and id <> coalesce(p_document, 0)
                   and sys_deleted <> 'yes' and coalesce(aneks_do_id, 0) = 0)
$$;

-- The highest counter among the numbers that match the mask (rows being
-- added count too), p_document aside.
create or replace function dbo.document_highest_counter(p_mask text, p_document integer) returns integer
language sql stable security definer set search_path = dbo, pg_temp
as $$
  select coalesce(max(nr_rej_indeks), 0) from dbo.dokumenty
  where sys_deleted <> 'yes' and nr_rejestracyjny ilike p_mask and nr_rej_indeks is not null
    and id <> coalesce(p_document, 0)
$$;

-- The next annex number of a main document, p_document aside.
create or replace function dbo.document_next_annex_number(p_main integer, p_document integer) returns integer
language sql stable security definer set search_path = dbo, pg_temp
as $$
  select coalesce(max(nr_aneksu), 0) + 1 from dbo.dokumenty
  where aneks_do_id = p_main and sys_deleted <> 'yes' and id <> coalesce(p_document, 0)
$$;

create or replace function dbo.document_annex_number_taken(p_main integer, p_annex integer, p_document integer)
returns boolean
language sql stable security definer set search_path = dbo, pg_temp
as $$
  select exists (select 1 from dbo.dokumenty where aneks_do_id = p_main and nr_aneksu = p_annex
                 and id <> coalesce(p_document, 0) and sys_deleted <> 'yes')
$$;

-- The live annexes of a main document.
create or replace function dbo.document_annex_count(p_main integer) returns integer
language sql stable security definer set search_path = dbo, pg_temp
as $$ select count(*)::integer from dbo.dokumenty where sys_deleted = 'no' and aneks_do_id = p_main $$;

-- The annexes the caller cannot see take their main document's new number
-- as well, when the caller holds the main document's edit lock (which he
-- could only take on a document he sees) or works in a maintenance session.
create or replace function dbo.document_renumber_annexes(p_main integer, p_number text) returns void
language plpgsql security definer set search_path = dbo, pg_temp
as $$
begin
  if not dbo.viewer_sees_everything()
     and not exists (select 1 from dbo.dokumenty D where D.id = p_main and D.sys_edit_user = dbo.app_user_id()) then
    return;
  end if;
  update dbo.dokumenty set nr_rejestracyjny = case when btrim(p_number) = '' then null else p_number end, nr_rej_indeks = null
  where aneks_do_id = p_main and sys_deleted <> 'yes'
    and nr_rejestracyjny is distinct from (case when btrim(p_number) = '' then null else p_number end);
end
$$;

-- A group left with one member, seen or not, is dissolved.
create or replace function dbo.document_dissolve_lone_group(p_group integer) returns void
language sql security definer set search_path = dbo, pg_temp
as $$
  update dbo.dokumenty set group_id = null
  where group_id = p_group and (select count(*) from dbo.dokumenty D where D.group_id = p_group) = 1
$$;

-- Whether another live document holds the value in an additional field (a
-- column made by dbo.add_field) of dokumenty, as a script's uniqueness check
-- asks; the value is compared as trimmed text. An unknown column: NULL.
create or replace function dbo.document_field_value_count(p_column text, p_document integer, p_value text)
returns integer
language plpgsql stable security definer set search_path = dbo, pg_temp
as $$
declare
  v_count integer;
begin
  if p_column !~ '^[a-z0-9_]*cln_[a-z0-9_]*$' or not exists (
       select 1 from pg_attribute a where a.attrelid = 'dbo.dokumenty'::regclass and a.attname = p_column
         and a.attnum > 0 and not a.attisdropped) then
    return null;
  end if;
  execute format('select count(*) from dbo.dokumenty where sys_deleted = ''no'' and id <> $1 and trim(%I::text) = trim($2)',
                 p_column)
    into v_count using coalesce(p_document, 0), p_value;
  return v_count;
end
$$;

-- What keeps a user from being deleted, over every document: the running
-- proceedings (and those being prepared) he takes part in, and the documents
-- he is responsible for.
create or replace function dbo.user_active_proceedings(p_user integer) returns integer
language sql stable security definer set search_path = dbo, pg_temp
as $$
  select ((select count(*) from dbo.dokumenty where sys_deleted = 'no' and etap_uzytkownik_id = p_user
             and postepowanie_status = 'run')
        + (select count(*) from dbo.dokumenty where sys_deleted = 'no' and notify_person_id = p_user
             and postepowanie_status in ('run', 'new'))
        + (select count(*) from dbo.postepowania_etapy PE join dbo.dokumenty D on D.id = PE.dokument_id
           where PE.sys_deleted = 'no' and D.sys_deleted = 'no' and PE.uzytkownik_id = p_user
             and D.postepowanie_status = 'run')
        + (select count(*) from dbo.postepowania_etapy PE join dbo.dokumenty D on D.id = PE.dokument_id
           where PE.sys_deleted = 'no' and D.sys_deleted = 'no' and PE.nadawca_zapytania_id = p_user
             and D.postepowanie_status = 'run')
        + (select count(*) from dbo.postepowania_osoby PO join dbo.dokumenty D on D.id = PO.dokument_id
           where PO.sys_deleted = 'no' and D.sys_deleted = 'no' and PO.uzytkownik_id = p_user
             and D.postepowanie_status in ('run', 'new')))::integer
$$;

create or replace function dbo.user_responsible_documents(p_user integer) returns integer
language sql stable security definer set search_path = dbo, pg_temp
as $$
  select count(*)::integer from dbo.dokumenty where sys_deleted = 'no' and uzytkownik_odpowiedzialny_id = p_user
$$;
