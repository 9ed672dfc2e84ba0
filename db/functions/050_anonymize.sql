-- Anonymizing personal data: one procedure per anonymizable table.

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

-- Overwrites the copies of a record's personal data kept by the operation log and the
-- data audit: titles become the anonymized title, logged and audited values are cleared.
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
end
$$;

create or replace function dbo.anonymize_kontrahenci(p_id integer) returns void
language plpgsql
as $$
declare
  v_title constant text := format('Dane zanonimizowane (%s)', p_id);
begin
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
end
$$;

-- An anonymized user can no longer sign in: he is inactive and his stored digest is no
-- digest at all (an empty one would let any password in).
create or replace function dbo.anonymize_uzytkownicy(p_id integer) returns void
language plpgsql
as $$
declare
  v_title constant text := format('Użytkownik zanonimizowany (%s)', p_id);
  v_login constant text := format('anonim_%s', p_id);
begin
  update dbo.uzytkownicy set
    login = v_login, pass = '!', imie_nazwisko = v_title, inicjaly = null, stanowisko = null,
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
end
$$;
