-- Proceedings: participants, notices of stages and of ended proceedings, bulk confirmation.

-- ";12;-3;": every user (id) and position (minus its id) that took part in the proceeding:
-- the initiator, the active stages of its path, the handlers and senders of its history
-- and the users they acted for. '' when there is none.
create or replace function dbo.getproceedingparticipants(p_document integer) returns text
language sql stable
as $$
  select coalesce(';' || string_agg(P.participant::text, ';' order by P.participant) || ';', '')
  from (
    select D.sys_user as participant from dbo.dokumenty D where D.id = p_document
    union
    select case when O.stanowisko_id > 0 then -O.stanowisko_id else O.uzytkownik_id end
    from dbo.postepowania_osoby O
    where O.dokument_id = p_document and O.sys_deleted = 'no' and coalesce(O.etap_aktywny, 'yes') = 'yes'
    union
    select unnest(array[E.uzytkownik_id, E.osoba_zastepowana_id, E.nadawca_zapytania_id])
    from dbo.postepowania_etapy E
    where E.dokument_id = p_document and E.sys_deleted = 'no'
  ) P
  where P.participant is not null and P.participant <> 0
$$;

-- Texts of the notice mails, in the recipient's language (Polish unless he chose English).
create or replace function dbo.proceeding_notice_texts(p_event text, p_language text)
returns table (subject_format text, body_format text)
language sql immutable
as $$
  select T.subject_format, T.body_format
  from (values
    ('stage', 'pl', 'Postępowanie nr %s czeka na Twoje działanie',
                    'Postępowanie nr %s dotyczące dokumentu "%s" czeka na Twoje działanie (etap: %s).'),
    ('stage', 'en', 'Proceeding no. %s awaits your action',
                    'Proceeding no. %s concerning the document "%s" awaits your action (stage: %s).'),
    ('close', 'pl', 'Postępowanie nr %s zostało zakończone',
                    'Postępowanie nr %s dotyczące dokumentu "%s" zostało zakończone.'),
    ('close', 'en', 'Proceeding no. %s has been closed',
                    'Proceeding no. %s concerning the document "%s" has been closed.'),
    ('cancel', 'pl', 'Postępowanie nr %s zostało anulowane',
                     'Postępowanie nr %s dotyczące dokumentu "%s" zostało anulowane.'),
    ('cancel', 'en', 'Proceeding no. %s has been cancelled',
                     'Proceeding no. %s concerning the document "%s" has been cancelled.')
  ) as T (event, language, subject_format, body_format)
  where T.event = p_event and T.language = case when p_language = 'en' then 'en' else 'pl' end
$$;

-- Queues one notice mail about a proceeding (mail type 'PR') for a live, active user with
-- an e-mail address, while the settings in force send e-mail notifications.
-- Values go into the message as HTML text, so stored text cannot add markup.
create or replace function dbo.queue_proceeding_notice(p_document integer, p_recipient integer,
  p_event text, p_stage_name text default '') returns void
language plpgsql
as $$
declare
  v_number text;
  v_name text;
  v_texts record;
  v_user record;
begin
  if coalesce((select S.send_email_notifications from dbo.ustawienia S
               where S.id = (select max(id) from dbo.ustawienia where sys_deleted = 'no')), 'no') <> 'yes' then
    return;
  end if;
  select U.imie_nazwisko, U.email, U.default_language_code into v_user
  from dbo.uzytkownicy U
  where U.id = p_recipient and U.sys_deleted = 'no' and coalesce(U.aktywny, 'yes') = 'yes'
    and coalesce(trim(U.email), '') <> '';
  if not found then
    return;
  end if;
  select dbo.document_number(D.nr_rejestracyjny, D.aneks_do_id, D.nr_aneksu), dbo.unquottext(D.nazwa)
    into v_number, v_name
  from dbo.dokumenty D where D.id = p_document;
  if not found then
    return;
  end if;
  select * into strict v_texts from dbo.proceeding_notice_texts(p_event, v_user.default_language_code);
  insert into dbo.mails (parent_type, parent_id, user_id, recipient_name, recipient_mail, reply_mail,
    cc_mail_1, cc_mail_2, cc_mail_3, priority, subject, message, sent, error)
  values ('PR', p_document, 0, v_user.imie_nazwisko, trim(v_user.email),
    coalesce((select F.email from dbo.dane_firmy F
              where F.id = (select max(id) from dbo.dane_firmy where sys_deleted = 'no')), ''),
    '', '', '', 3,
    left(dbo.quot_text(format(v_texts.subject_format, v_number)), 200),
    '<html><body><p>'
      || dbo.html_text(format(v_texts.body_format, v_number, coalesce(v_name, ''),
                              coalesce(dbo.unquottext(p_stage_name), '')))
      || '</p></body></html>',
    'no', 'no');
end
$$;

-- Runs after every new history row. A positive id is a stage that someone must now handle:
-- its handler (or, for a position, every holder and whoever acts for them) is notified.
-- The negated ids of a proceeding's start and of cancels need nothing.
create or replace function dbo.postepowaniaetapyafterinsert(p_stage integer) returns void
language plpgsql
as $$
declare
  v_stage record;
  v_recipient integer;
begin
  if p_stage is null or p_stage <= 0 then
    return;
  end if;
  select E.dokument_id, E.uzytkownik_id, E.nazwa_etapu into v_stage
  from dbo.postepowania_etapy E where E.id = p_stage;
  if not found or coalesce(v_stage.uzytkownik_id, 0) = 0 then
    return;
  end if;
  for v_recipient in
    select distinct R.recipient from (
      select dbo.getsubstitute(v_stage.uzytkownik_id) as recipient where v_stage.uzytkownik_id > 0
      union
      select A.holder_id from dbo.role_assignments(-v_stage.uzytkownik_id) A
      where v_stage.uzytkownik_id < 0 and A.holder_active
      union
      select dbo.getsubstitute(coalesce(A.deputy_id, A.holder_id))
      from dbo.role_assignments(-v_stage.uzytkownik_id) A
      where v_stage.uzytkownik_id < 0
    ) R
  loop
    perform dbo.queue_proceeding_notice(v_stage.dokument_id, v_recipient, 'stage', v_stage.nazwa_etapu);
  end loop;
end
$$;

-- The recipient of an ended proceeding's notice: 'IN' the initiator, 'IS' whoever acts for
-- him, 'PR' the responsible person, 'OP' the further person to notify.
create or replace function dbo.proceeding_notice_recipient(p_document integer, p_code text) returns integer
language plpgsql stable
as $$
declare
  v_recipient integer;
begin
  if p_code is null or p_code not in ('IN', 'IS', 'PR', 'OP') then
    raise exception 'Nieznany kod powiadomienia: %', coalesce(p_code, 'NULL') using errcode = '22023';
  end if;
  select case p_code
           when 'IN' then D.sys_user
           when 'IS' then nullif(dbo.getsubstitute(D.sys_user), D.sys_user)
           when 'PR' then D.uzytkownik_odpowiedzialny_id
           else D.notify_person_id end
    into v_recipient
  from dbo.dokumenty D where D.id = p_document;
  return v_recipient;
end
$$;

create or replace function dbo.sendnotificationonproceedingclose(p_document integer, p_code text) returns void
language sql
as $$
  select dbo.queue_proceeding_notice(p_document, dbo.proceeding_notice_recipient(p_document, p_code), 'close')
$$;

create or replace function dbo.sendnotificationonproceedingcancel(p_document integer, p_code text) returns void
language sql
as $$
  select dbo.queue_proceeding_notice(p_document, dbo.proceeding_notice_recipient(p_document, p_code), 'cancel')
$$;

-- Text of a confirmation the proceedings register asks (kind 1: accepting several
-- proceedings at once) for the proceedings whose ids are joined by ";".
create or replace function dbo.ext_getconfirmationmessage(p_kind integer, p_language text, p_ids text)
returns text
language plpgsql stable
as $$
declare
  v_ids integer[];
  v_bad text;
  v_lines text;
  v_shown constant integer := 15;
begin
  select string_agg(T.item, ', ') into v_bad
  from (select trim(item) as item from regexp_split_to_table(coalesce(p_ids, ''), ';') item) T
  where T.item <> '' and T.item !~ '^[0-9]{1,9}$';
  if v_bad is not null then
    raise exception 'Nieprawidłowe identyfikatory postępowań: %', v_bad using errcode = '22023';
  end if;
  if p_kind is distinct from 1 then
    return '';
  end if;
  select array_agg(T.item::integer order by T.position) into v_ids
  from (select trim(item) as item, position
        from regexp_split_to_table(coalesce(p_ids, ''), ';') with ordinality as S (item, position)) T
  where T.item <> '';
  v_ids := coalesce(v_ids, '{}');

  select string_agg('- ' || dbo.document_number(D.nr_rejestracyjny, D.aneks_do_id, D.nr_aneksu)
                    || ' ' || coalesce(dbo.unquottext(D.nazwa), ''), E'\n' order by L.position)
    into v_lines
  from unnest(v_ids[1:v_shown]) with ordinality as L (id, position)
  join dbo.dokumenty D on D.id = L.id;
  if cardinality(v_ids) > v_shown then
    v_lines := v_lines || E'\n' || format(case when p_language = 'en' then '... and %s more'
                                               else '... i %s kolejnych' end, cardinality(v_ids) - v_shown);
  end if;
  return format(case when p_language = 'en'
                     then 'Do you really want to accept the selected proceedings (%s)?'
                     else 'Czy na pewno chcesz zaakceptować zaznaczone postępowania (%s)?' end,
                cardinality(v_ids))
         || coalesce(E'\n\n' || v_lines, '');
end
$$;
