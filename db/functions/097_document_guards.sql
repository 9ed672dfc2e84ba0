-- Documents and their categories, checked again by the server: a row of
-- `dokumenty` is written by the users of the documents or the proceedings
-- module with the operation's flag (a proceeding is a document with a
-- status); a document's categories change with the document, so they need
-- that module's add or edit flag. The edit lock needs only a bound session;
-- the columns the database maintains itself (the contractors' names, kept by
-- a trigger of whoever changed a contractor, and the monitor's next reminder)
-- nothing. A refusal is SQLSTATE AR001, the client's "no right";
-- the schema's owner (its definer functions) passes.

create or replace function dbo.app_guard_documents() returns trigger
language plpgsql
as $$
declare
  v_old jsonb := case when TG_OP <> 'INSERT' then to_jsonb(OLD) end;
  v_new jsonb := case when TG_OP <> 'DELETE' then to_jsonb(NEW) end;
begin
  if not dbo.app_owner_context()
     and not (TG_OP = 'UPDATE'
              and dbo.app_changed_columns(v_old, v_new) <@ array['customers_names', 'nastepne_przypomnienie']) then
    perform dbo.app_check_row_any(array['moduly_dokumenty', 'moduly_postepowania'], TG_OP, v_old, v_new);
  end if;
  return case when TG_OP = 'DELETE' then OLD else NEW end;
end
$$;

create or replace function dbo.app_guard_document_categories() returns trigger
language plpgsql
as $$
begin
  if not dbo.app_owner_context() and not exists (
       select 1 from unnest(array['moduly_dokumenty', 'moduly_postepowania']) R, unnest(array['dodawanie', 'edycja']) F
       where dbo.app_has_right(R, F)) then
    perform dbo.app_refuse('moduly_dokumenty');
  end if;
  return case when TG_OP = 'DELETE' then OLD else NEW end;
end
$$;

drop trigger if exists dokumenty_rights on dbo.dokumenty;
create trigger dokumenty_rights before insert or update or delete on dbo.dokumenty
  for each row execute function dbo.app_guard_documents();
drop trigger if exists dokumenty_kategorie_rights on dbo.dokumenty_kategorie;
create trigger dokumenty_kategorie_rights before insert or update or delete on dbo.dokumenty_kategorie
  for each row execute function dbo.app_guard_document_categories();
