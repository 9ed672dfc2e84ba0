-- Anonymizing personal data: one procedure per anonymizable table. They run as
-- the schema's owner, since they overwrite the logs' copies that members may
-- not change, and check the bound user's right to anonymize.

-- Puts every user-defined field (cln_*) of one row back to its column default.
-- Column names come from the system tables and are quoted.
create or replace function dbo.reset_user_defined_fields(p_table regclass, p_id integer) returns void
language plpgsql
as $$
declare
  v_assignments text;
begin
  select string_agg(format('%I = default', A.attname), ', ' order by A.attnum) into v_assignments
  from pg_attribute A
  where A.attrelid = p_table and A.attnum > 0 and not A.attisdropped and A.attname like 'cln\_%';
  if v_assignments is not null then
    execute format('update %s set %s where id = $1', p_table, v_assignments) using p_id;
  end if;
end
$$;

-- Overwrites the copies of a record's personal data kept by the operation log, the data
-- audit and the change history: titles become the anonymized title, values are cleared.
create or replace function dbo.anonymize_traces(p_table text, p_module text, p_id integer, p_title text)
returns void
language plpgsql
as $$
begin
  update dbo.sys_data_audits
  set record_title = p_title, field_value = null, field_hash = null
  where record_table = p_table and record_id = p_id;

  update dbo.sys_logs_fields F
  set sys_value = null, sys_value2 = null, sys_new_value = null, sys_new_value2 = null
  from dbo.sys_logs L
  where L.id = F.sys_log_id and L.module = p_module and L.record_id = p_id;

  update dbo.sys_logs set record_title = p_title where module = p_module and record_id = p_id;

  update dbo.data_changes set record_description = p_title, old_value = null, new_value = null
  where table_name = p_table and record_id = p_id;
end
$$;

-- A text as a regular expression that matches it literally.
create or replace function dbo.regexp_literal(p_text text) returns text
language sql immutable
as $$
  select regexp_replace(p_text, '([.^$*+?()\[\]{}|\\-])', '\\\1', 'g')
$$;

-- NULL when the mail address is the given one (lower case), else the address unchanged.
create or replace function dbo.without_address(p_mail text, p_address text) returns text
language sql immutable
as $$
  select case when lower(p_mail) = p_address then null else p_mail end
$$;

-- Puts the anonymized title in place of a person's names, and drops his mail addresses,
-- wherever the change history and the mail queue copied them: whole values and whole
-- lines of the history's lists, the mails' recipients, subjects and texts. A queued mail
-- that has lost its recipient is taken out of the queue.
create or replace function dbo.anonymize_copies(p_names text[], p_addresses text[], p_title text)
returns void
language plpgsql
as $$
declare
  v_names text[] := array(select distinct n from unnest(p_names) n where coalesce(n, '') <> '');
  v_addresses text[] := array(select distinct lower(a) from unnest(p_addresses) a where coalesce(a, '') <> '');
  v_name text;
  v_address text;
  v_line text;
begin
  foreach v_name in array v_names loop
    -- a whole line: between line breaks or the ends of the value
    v_line := '(^|\n)' || dbo.regexp_literal(v_name) || '(?=\r?\n|$)';
    update dbo.data_changes set
      old_value = regexp_replace(old_value, v_line, '\1' || replace(p_title, '\', '\\'), 'g'),
      new_value = regexp_replace(new_value, v_line, '\1' || replace(p_title, '\', '\\'), 'g')
    where old_value ~ v_line or new_value ~ v_line;

    update dbo.mails set
      recipient_name = case when recipient_name = v_name then p_title else recipient_name end,
      subject = replace(subject, v_name, p_title),
      message = replace(message, v_name, p_title)
    where recipient_name = v_name or strpos(subject, v_name) > 0 or strpos(message, v_name) > 0;
  end loop;

  foreach v_address in array v_addresses loop
    update dbo.mails set
      sys_deleted = case when lower(recipient_mail) = v_address and sent is distinct from 'yes'
                         then 'yes' else sys_deleted end,
      recipient_mail = dbo.without_address(recipient_mail, v_address),
      reply_mail = dbo.without_address(reply_mail, v_address),
      cc_mail_1 = dbo.without_address(cc_mail_1, v_address),
      cc_mail_2 = dbo.without_address(cc_mail_2, v_address),
      cc_mail_3 = dbo.without_address(cc_mail_3, v_address),
      subject = regexp_replace(subject, dbo.regexp_literal(v_address), '', 'gi'),
      message = regexp_replace(message, dbo.regexp_literal(v_address), '', 'gi')
    where v_address in (lower(recipient_mail), lower(reply_mail), lower(cc_mail_1), lower(cc_mail_2),
                        lower(cc_mail_3))
       or strpos(lower(subject), v_address) > 0 or strpos(lower(message), v_address) > 0;
  end loop;
end
$$;

create or replace function dbo.anonymize_kontrahenci(p_id integer) returns void
language plpgsql security definer set search_path = dbo, pg_temp
as $$
declare
  v_title constant text := format('Dane zanonimizowane (%s)', p_id);
  v_names text[];
  v_addresses text[];
begin
  perform dbo.app_require_right('system_anonymization', null);
  select array[K.nazwa, dbo.unquottext(K.nazwa), K."R1_imie_nazwisko", K."R2_imie_nazwisko",
               K."P1_imie_nazwisko", K."P2_imie_nazwisko"],
         array[K.email, K."R1_email", K."R2_email", K."P1_email", K."P2_email"]
    into v_names, v_addresses
  from dbo.kontrahenci K where K.id = p_id;
  update dbo.kontrahenci set
    nazwa = v_title, nip = null, regon = null, urzedowy_nr_ewid = null, pesel = null,
    sad_gospodarczy = null, ulica = null, kod = null, miasto = null, kraj = null,
    ulica2 = null, kod2 = null, miasto2 = null, kraj2 = null, telefon = null, telefon2 = null,
    email = null, www = null, bank_nazwa = null, bank_numer = null, bank_swift = null,
    "R1_imie_nazwisko" = null, "R1_stanowisko" = null, "R1_telefon" = null, "R1_email" = null,
    "R2_imie_nazwisko" = null, "R2_stanowisko" = null, "R2_telefon" = null, "R2_email" = null,
    "P1_imie_nazwisko" = null, "P1_stanowisko" = null, "P1_telefon" = null, "P1_email" = null,
    "P2_imie_nazwisko" = null, "P2_stanowisko" = null, "P2_telefon" = null, "P2_email" = null,
    uwagi = null, sys_edit_user = 0
  where id = p_id;
  if not found then
    raise exception 'Nie znaleziono kontrahenta o identyfikatorze %.', p_id using errcode = 'P0002';
  end if;
  perform dbo.reset_user_defined_fields('dbo.kontrahenci', p_id);
  perform dbo.anonymize_traces('kontrahenci', 'moduly_kontrahenci', p_id, v_title);
  perform dbo.anonymize_copies(v_names, v_addresses, v_title);
end
$$;

-- An anonymized user can no longer sign in: he is inactive and his stored digest is that
-- of random bytes nobody knows (none would let any password in). The last active administrator
-- is refused: nobody could manage the users any more. The administrators' rows are locked
-- first, so two sessions anonymizing the last two cannot both go through.
create or replace function dbo.anonymize_uzytkownicy(p_id integer) returns void
language plpgsql security definer set search_path = dbo, pg_temp
as $$
declare
  v_title constant text := format('Użytkownik zanonimizowany (%s)', p_id);
  v_login constant text := format('anonim_%s', p_id);
  v_names text[];
  v_addresses text[];
begin
  perform dbo.app_require_right('system_anonymization', null);
  perform 1 from dbo.uzytkownicy
  where administrator = 'yes' and coalesce(aktywny, 'yes') = 'yes' and sys_deleted = 'no'
  for update;
  if exists (select 1 from dbo.uzytkownicy
             where id = p_id and administrator = 'yes' and coalesce(aktywny, 'yes') = 'yes'
               and sys_deleted = 'no')
     and not exists (select 1 from dbo.uzytkownicy
                     where id <> p_id and administrator = 'yes' and coalesce(aktywny, 'yes') = 'yes'
                       and sys_deleted = 'no') then
    raise exception 'Nie można zanonimizować ostatniego aktywnego administratora.' using errcode = 'P0001';
  end if;
  select array[U.imie_nazwisko, dbo.unquottext(U.imie_nazwisko)], array[U.email]
    into v_names, v_addresses
  from dbo.uzytkownicy U where U.id = p_id;
  update dbo.uzytkownicy set
    login = v_login, pass = encode(arvena_crypto.gen_random_bytes(20), 'hex'), imie_nazwisko = v_title, inicjaly = null, stanowisko = null,
    uwagi = null, email = null, aktywny = 'no', change_password_required = 'no',
    zastepca_id = null, sys_edit_user = 0
  where id = p_id;
  if not found then
    raise exception 'Nie znaleziono użytkownika o identyfikatorze %.', p_id using errcode = 'P0002';
  end if;
  perform dbo.reset_user_defined_fields('dbo.uzytkownicy', p_id);
  perform dbo.anonymize_traces('uzytkownicy', 'ustawienia_uzytkownicy', p_id, v_title);
  update dbo.sys_login_events set user_login = v_login where user_id = p_id;
  update dbo.sys_logs set user_login = v_login where user_id = p_id;
  update dbo.sys_data_audits set user_login = v_login where user_id = p_id;
  perform dbo.anonymize_copies(v_names, v_addresses, v_title);
end
$$;
