-- The tray monitor's import of scanned files: a queue row becomes a numbered
-- document with its categories, files and contractor, written in the name of
-- the import rule's initiator. The caller must be that user: a client signed
-- in as him or a monitor bound with his monitor token; anyone else gets "no
-- right" (AR001). Nothing else of the user's rights goes with it.

-- Numbering formats, as the client builds numbers: one counter {N1}..{N9}
-- (zero-padded to its digit), the date parts {DD} {MM} {RR} {YY} {RRRR}
-- {YYYY} and free parts "{*text}", tokens in any case.
create or replace function dbo.numbering_counter(p_counter integer, p_width integer) returns text
language sql immutable parallel safe
as $$
  select case when p_counter < 0 then '-' else '' end
      || case when length(abs(p_counter::bigint)::text) >= p_width then abs(p_counter::bigint)::text
              else lpad(abs(p_counter::bigint)::text, p_width, '0') end
$$;

-- The format with each counter token's first occurrence replaced by what
-- p_counter gives for its width (NULL: "%") and every date part by its value.
create or replace function dbo.numbering_fill(p_format text, p_counter integer, p_date date) returns text
language plpgsql immutable parallel safe
as $$
declare
  s text := p_format;
  v_at integer;
begin
  for k in 1..9 loop
    v_at := position(lower('{n' || k || '}') in lower(s));
    if v_at > 0 then
      s := overlay(s placing coalesce(dbo.numbering_counter(p_counter, k), '%') from v_at for 4);
    end if;
  end loop;
  s := regexp_replace(s, '\{DD\}', to_char(p_date, 'DD'), 'gi');
  s := regexp_replace(s, '\{MM\}', to_char(p_date, 'MM'), 'gi');
  s := regexp_replace(s, '\{(RR|YY)\}', lpad((extract(year from p_date)::integer % 100)::text, 2, '0'), 'gi');
  return regexp_replace(s, '\{(RRRR|YYYY)\}', lpad(extract(year from p_date)::integer::text, 4, '0'), 'gi');
end
$$;

-- The number for counter p_counter on p_date: a free part keeps its text.
create or replace function dbo.numbering_number(p_format text, p_counter integer, p_date date) returns text
language plpgsql immutable parallel safe
as $$
declare
  s text := dbo.numbering_fill(p_format, p_counter, p_date);
  v_at integer;
  v_close integer;
begin
  v_at := position('{*' in s);
  while v_at > 0 loop
    s := overlay(s placing '' from v_at for 2);
    v_close := position('}' in substr(s, v_at));
    if v_close > 0 then
      s := overlay(s placing '' from v_at + v_close - 1 for 1);
    end if;
    v_at := position('{*' in s);
  end loop;
  return s;
end
$$;

-- The `like` mask of every number of the format on p_date: the counter and
-- each free part (an unclosed one runs to the end) become "%".
create or replace function dbo.numbering_mask(p_format text, p_date date) returns text
language sql immutable parallel safe
as $$ select regexp_replace(dbo.numbering_fill(p_format, null, p_date), '\{\*[^}]*(\}|$)', '%', 'g') $$;

-- The initiator named by the rule (a login) after checking that this
-- session acts for him: bound as his client or with his monitor token.
create or replace function arvena_auth.import_initiator(p_login text) returns integer
language plpgsql stable security definer set search_path = arvena_auth, pg_temp
as $$
declare
  v_bound integer;
  v_user integer;
begin
  select B.user_id into v_bound from arvena_auth.session_binding() B
  join dbo.uzytkownicy U on U.id = B.user_id and U.sys_deleted = 'no' and coalesce(U.aktywny, 'yes') <> 'no'
  where B.kind in ('C', 'M');
  if v_bound is null then
    raise exception 'Nie masz uprawnień do tego modułu.' using errcode = 'AR001', detail = 'import';
  end if;
  select U.id into v_user from dbo.uzytkownicy U
  where lower(U.login) = lower(btrim(p_login)) and U.sys_deleted = 'no' and coalesce(U.aktywny, 'yes') <> 'no'
  order by U.id limit 1;
  if v_user is null then
    raise exception 'Inicjator importu "%" nie jest aktywnym użytkownikiem.', coalesce(p_login, '')
      using errcode = 'invalid_parameter_value';
  end if;
  if v_user <> v_bound then
    raise exception 'Nie masz uprawnień do tego modułu.' using errcode = 'AR001', detail = 'import';
  end if;
  return v_user;
end
$$;

-- The next document number of the format, under the client's numbering lock
-- on the documents, held until the caller's transaction ends. Read committed
-- only: a snapshot older than the lock would miss the last number saved.
create or replace function arvena_auth.import_next_number(p_format text, p_date date, out number text,
  out idx integer)
language plpgsql security definer set search_path = arvena_auth, pg_temp
as $$
begin
  if current_setting('transaction_isolation') <> 'read committed' then
    raise exception 'Numerowanie wymaga otwartej transakcji w trybie read committed.'
      using errcode = 'invalid_transaction_state';
  end if;
  perform pg_advisory_xact_lock(hashtextextended('numbering:dbo.dokumenty', 0));
  select coalesce(max(D.nr_rej_indeks), 0) + 1 into idx from dbo.dokumenty D
  where D.sys_deleted <> 'yes' and D.nr_rejestracyjny ilike dbo.numbering_mask(p_format, p_date)
    and D.nr_rej_indeks is not null;
  number := dbo.numbering_number(p_format, idx, p_date);
end
$$;

-- Sets the additional fields of row p_id of table p_table named by their
-- system names ({"system name": value}); a name without a field of that
-- table, or a value the column does not take, is left out.
create or replace function arvena_auth.import_fields(p_table text, p_id integer, p_fields jsonb) returns void
language plpgsql security definer set search_path = arvena_auth, pg_temp
as $$
declare
  r record;
begin
  for r in
    select F.key, F.value, A.attname
    from jsonb_each_text(p_fields) F
    cross join lateral (select lower(AF.field_name) as column_name from dbo.app_fields AF
                        where AF.nazwa_systemowa = F.key and lower(AF.table_name) = p_table
                          and AF.sys_deleted = 'no'
                        order by AF.id limit 1) AF
    join pg_attribute A on A.attrelid = format('dbo.%I', p_table)::regclass and A.attname = AF.column_name
      and not A.attisdropped and col_description(A.attrelid, A.attnum) = 'additional field'
  loop
    begin
      execute format('update dbo.%I set %I = %L where id = $1', p_table, r.attname, r.value) using p_id;
    exception when data_exception or integrity_constraint_violation then
      null;
    end;
  end loop;
end
$$;

-- The invoice items: one row per element of p_items, in order, in the table
-- of the data set p_dataset, when exactly one live data set has that name.
create or replace function arvena_auth.import_items(p_document integer, p_user integer, p_dataset text,
  p_items jsonb) returns void
language plpgsql security definer set search_path = arvena_auth, pg_temp
as $$
declare
  v_table text;
  v_item jsonb;
  v_row integer;
begin
  if coalesce(jsonb_array_length(p_items), 0) = 0 or btrim(coalesce(p_dataset, '')) = ''
     or (select count(*) from dbo.datasets S
         where S.sys_deleted = 'no' and lower(S.system_name) = lower(btrim(p_dataset))) <> 1 then
    return;
  end if;
  v_table := dbo.dataset_table_name(btrim(p_dataset));
  if to_regclass(format('dbo.%I', v_table)) is null then
    raise exception 'Nie ma tabeli zbioru danych "%".', p_dataset using errcode = 'invalid_parameter_value';
  end if;
  for v_item in select E.value from jsonb_array_elements(p_items) with ordinality E order by E.ordinality loop
    execute format('insert into dbo.%I (document_id, sys_user) values ($1, $2) returning id', v_table)
      into v_row using p_document, p_user;
    perform arvena_auth.import_fields(v_table, v_row, v_item);
  end loop;
end
$$;

-- Makes the document of queue row p_queue_id in the name of the initiator
-- (U: the user acting for him now): the next number of its type's format (of
-- the settings when the type has none), the template's data to load, the
-- category named p_category, the template's categories and files, the
-- scanned file, the contractor p_contractor (0 or NULL: none), the
-- additional fields p_fields and the invoice items p_items (an array of
-- such objects) of the data set p_dataset; the queue row becomes 'processed'. Returns the
-- document and its number, or nothing (and writes nothing) when no numbering
-- format applies. Bad input raises invalid_parameter_value and writes nothing.
create or replace function dbo.scan_import_document(p_initiator text, p_queue_id integer, p_category text,
  p_contractor integer default null, p_fields jsonb default null, p_dataset text default null,
  p_items jsonb default null)
returns table (document_id integer, number text)
language plpgsql security definer set search_path = dbo, pg_temp
as $$
declare
  v_user integer := dbo.getsubstitute(arvena_auth.import_initiator(p_initiator));
  v_queue dbo.sys_imported_files;
  v_type integer := 0;
  v_format text;
  v_template dbo.szablony_postepowan;
  v_category integer;
  v_number record;
  v_document integer;
begin
  select * into v_queue from dbo.sys_imported_files Q
  where Q.id = p_queue_id and Q.file_blob is not null and Q.status is distinct from 'processed'
  for update;
  if not found then
    raise exception 'Nie ma pliku do importu o numerze %.', coalesce(p_queue_id::text, '')
      using errcode = 'invalid_parameter_value';
  end if;
  if btrim(coalesce(v_queue.document_type, '')) <> '' then
    select T.id, T.format_numeracji into v_type, v_format from dbo.typy_dokumentow T
    where T.sys_deleted = 'no' and lower(T.nazwa) = lower(btrim(v_queue.document_type))
    order by T.id limit 1;
    if not found then
      raise exception 'Nie ma typu dokumentu "%".', v_queue.document_type using errcode = 'invalid_parameter_value';
    end if;
  end if;
  if coalesce(p_contractor, 0) <> 0
     and not exists (select 1 from dbo.kontrahenci K where K.id = p_contractor and K.sys_deleted = 'no') then
    raise exception 'Nie ma kontrahenta o numerze %.', p_contractor using errcode = 'invalid_parameter_value';
  end if;
  if p_fields is not null and jsonb_typeof(p_fields) <> 'object' then
    raise exception 'Pola dokumentu muszą być obiektem JSON.' using errcode = 'invalid_parameter_value';
  end if;
  if p_items is not null and (case when jsonb_typeof(p_items) <> 'array' then true
       else exists (select 1 from jsonb_array_elements(p_items) E where jsonb_typeof(E.value) <> 'object') end) then
    raise exception 'Pozycje dokumentu muszą być tablicą obiektów JSON.' using errcode = 'invalid_parameter_value';
  end if;
  if coalesce(v_format, '') = '' then
    select S.format_numeracji_dokumentow into v_format from dbo.ustawienia S order by S.id limit 1;
  end if;
  if coalesce(v_format, '') = '' then
    return;
  end if;
  select * into v_number from arvena_auth.import_next_number(v_format, current_date);
  if coalesce(v_number.number, '') = '' then
    return;
  end if;

  select * into v_template from dbo.szablony_postepowan S
  where S.sys_deleted = 'no' and lower(S.nazwa) = lower(btrim(coalesce(v_queue.proceeding_template, '')))
  order by S.id limit 1;
  insert into dokumenty (sys_date, sys_user, template_load_mode, szablon_dokumentu_id, uzytkownik_odpowiedzialny_id,
    postepowanie_status, postepowanie_priorytet, nazwa, opis, nr_rejestracyjny, nr_rej_indeks, typ_dokumentu_id,
    data_dodania, data_dokumentu)
  values (localtimestamp, v_user, 1, coalesce(v_template.id, 0), v_user,
    case when v_template.id is not null then 'new' end, 0,
    coalesce(nullif(btrim(coalesce(v_queue.document_name, '')), ''), dbo.unquottext(v_template.nazwa), ''),
    dbo.unquottext(v_template.opis), v_number.number, v_number.idx, v_type, current_date, current_date)
  returning id into v_document;
  perform arvena_auth.import_fields('dokumenty', v_document, p_fields);

  select C.id into v_category from dbo.kategorie_dokumentow C
  where C.sys_deleted = 'no' and lower(C.nazwa) = lower(btrim(coalesce(p_category, '')))
  order by C.id limit 1;
  if v_category is not null then
    insert into dokumenty_kategorie (dokument_id, kategoria_id, sys_user) values (v_document, v_category, v_user);
  end if;
  if v_template.uzyj_klasyfikacji = 'yes' then
    insert into dokumenty_kategorie (dokument_id, kategoria_id, sys_user)
    select v_document, SK.kategoria_id, v_user from dbo.szablony_postepowan_kategorie SK
    where SK.szablon_id = v_template.id and SK.sys_deleted = 'no' and SK.kategoria_id is distinct from v_category
    order by SK.id;
  end if;
  insert into pliki (dokument_id, nazwa, nazwa_pliku, plik, cert_id, opis, wypelnij_dokument, data_dodania, sys_user)
  select v_document, F.nazwa, F.nazwa_pliku, F.plik, F.cert_id, F.opis, F.wypelnij_dokument, current_date, v_user
  from dbo.szablony_postepowan_pliki F
  where F.szablon_id = v_template.id and F.sys_deleted = 'no'
  order by F.id;

  insert into pliki (dokument_id, nazwa, nazwa_pliku, plik, cert_id, opis, data_dodania, sys_user)
  values (v_document, v_queue.file_name, v_queue.file_name, v_queue.file_blob, null, null, current_date, v_user);
  update dbo.sys_imported_files set status = 'processed' where id = v_queue.id;
  if coalesce(p_contractor, 0) <> 0 then
    insert into dokumenty_kontrahenci (dokument_id, kontrahent_id, sys_user) values (v_document, p_contractor, v_user);
  end if;
  perform arvena_auth.import_items(v_document, v_user, p_dataset, p_items);
  return query select v_document, v_number.number;
end
$$;

-- The contractor of a recognised tax id: a live contractor whose tax id has
-- exactly the same digits (a country prefix, blanks and dashes aside); 0 when
-- none or when the id has no digit. A part of another firm's id never matches.
create or replace function dbo.scan_import_contractor(p_tax_id text) returns integer
language sql stable
as $$
  select coalesce((
    select K.id from dbo.kontrahenci K
    where K.sys_deleted = 'no' and regexp_replace(coalesce(p_tax_id, ''), '[^0-9]', '', 'g') <> ''
      and regexp_replace(coalesce(K.nip, ''), '[^0-9]', '', 'g') = regexp_replace(p_tax_id, '[^0-9]', '', 'g')
    order by K.id limit 1), 0)
$$;
