-- Display texts of categories, contractors and proceeding templates.

create or replace function dbo.getdocumentcategorypath(p_category integer) returns text
language sql stable
as $$ select dbo.tree_path('dbo.kategorie_dokumentow', 'nazwa', p_category, ' / ') $$;

create or replace function dbo.getcustomercategorypath(p_category integer) returns text
language sql stable
as $$ select dbo.tree_path('dbo.kategorie_firm', 'nazwa', p_category, ' / ') $$;

-- One line about a contractor: name, seat address and tax number; '' for an unknown id.
create or replace function dbo.getcustomerlonginfo(p_customer integer) returns text
language sql stable
as $$
  select coalesce((
    select concat_ws(', ',
      nullif(trim(dbo.unquottext(K.nazwa)), ''),
      nullif(trim(dbo.unquottext(K.ulica)), ''),
      nullif(trim(concat_ws(' ', nullif(trim(K.kod), ''), nullif(trim(dbo.unquottext(K.miasto)), ''))), ''),
      'NIP: ' || nullif(trim(K.nip), ''))
    from dbo.kontrahenci K where K.id = p_customer), '')
$$;

-- Who handles one stage of a template path: the initiator (-1), a position or a user.
create or replace function dbo.template_stage_handler(p_user integer, p_role integer)
returns table (full_name text, login text)
language sql stable
as $$
  select case
           when coalesce(p_role, 0) > 0 then '[' || coalesce(dbo.unquottext(R.name), '') || ']'
           when p_user = -1 then 'Inicjator'
           else dbo.unquottext(U.imie_nazwisko) end,
         case
           when coalesce(p_role, 0) > 0 then dbo.getusersfromrole(p_role)
           else dbo.unquottext(U.login) end
  from (select 1) one
  left join dbo.roles R on R.id = p_role and coalesce(p_role, 0) > 0
  left join dbo.uzytkownicy U on U.id = p_user and p_user > 0
$$;

-- The participants of a proceeding template in path order: names, "[position]", "Inicjator".
create or replace function dbo.gettemplateusers(p_template integer) returns text
language sql stable
as $$
  select coalesce(string_agg(H.full_name, '; ' order by O.ordering, O.id), '')
  from dbo.szablony_postepowan_osoby O
  cross join lateral dbo.template_stage_handler(O.uczestnik_postepowania_id, O.stanowisko_id) H
  where O.szablon_id = p_template and O.sys_deleted = 'no' and H.full_name <> ''
$$;

-- The same participants by login, and the holders of the positions, for searching.
create or replace function dbo.gettemplateusers2(p_template integer) returns text
language sql stable
as $$
  select coalesce(string_agg(H.login, '; ' order by O.ordering, O.id), '')
  from dbo.szablony_postepowan_osoby O
  cross join lateral dbo.template_stage_handler(O.uczestnik_postepowania_id, O.stanowisko_id) H
  where O.szablon_id = p_template and O.sys_deleted = 'no' and H.login <> ''
$$;
