-- The server keeps the visibility of documents, whatever a client asks: a
-- member reads the rows of dokumenty that one of the program's windows would
-- show him, and the rows hanging on them (files, contractor links, the
-- planned path, the stage history and its file copies) only with their
-- document. The schema's owner (definer functions, the tool) is not subject
-- to the policies. Writing is a matter of the rights triggers, not of these
-- policies: a member changes or deletes only rows he sees, and keeps seeing
-- what he wrote where a window's write moves a row out of his sight.
--
-- The bound user's sets are read once per statement (scalar sub-selects of
-- functions/140_document_visibility.sql); rows are matched on indexed columns
-- and link tables.
do $$
declare
  -- What a member sees of dokumenty.
  v_documents constant text := $q$
    (select dbo.viewer_sees_everything())
    -- the record he holds open, and the row he is adding
    or dokumenty.sys_edit_user = (select dbo.app_user_id())
    or (dokumenty.sys_deleted = 'new' and dokumenty.sys_user = (select dbo.app_user_id()))
    -- the document register: documents and ended proceedings (running ones with a
    -- proceeding-view right) of his types and categories, those restricted to the
    -- participants only for them (and for user 1) once the proceeding has ended
    or ((dokumenty.postepowanie_status is null or dokumenty.postepowanie_status in ('can', 'fin')
         or (dokumenty.postepowanie_status = 'run'
             and ((select dbo.viewer_sees_all_running()) or (select dbo.viewer_sees_typed_running()))))
        and ((select dbo.app_is_admin()) or dokumenty.typ_dokumentu_id = any ((select dbo.viewer_types())::integer[]))
        and ((select dbo.app_is_admin()) or dokumenty.id not in (select dbo.viewer_hidden_by_category()))
        and (coalesce(dokumenty.widoczny_tylko_dla_uczestnikow, 'no') = 'no'
             or dokumenty.postepowanie_status = 'run' or (select dbo.app_user_id()) = 1
             or dokumenty.lista_uczestnikow like any ((select dbo.viewer_participant_patterns())::text[])))
    -- the proceedings register: what waits for him, what he prepares
    or (dokumenty.postepowanie_status in ('new', 'run')
        and (dokumenty.etap_uzytkownik_id = any ((select dbo.viewer_handlers())::integer[])
             or (dokumenty.postepowanie_status = 'new'
                 and dokumenty.sys_user = any ((select dbo.viewer_new_owners())::integer[]))))
    -- running proceedings he takes part in (his own stage too while someone stands in
    -- for him) or may view
    or (dokumenty.postepowanie_status = 'run'
        and ((select dbo.viewer_sees_all_running())
             or ((select dbo.viewer_sees_typed_running())
                 and dokumenty.typ_dokumentu_id = any ((select dbo.viewer_types())::integer[]))
             or dokumenty.etap_uzytkownik_id = (select dbo.app_user_id())
             or dokumenty.uzytkownik_odpowiedzialny_id = (select dbo.app_user_id())
             or dokumenty.notify_person_id = (select dbo.app_user_id())
             or dokumenty.id in (select dbo.viewer_path_documents())))
    -- the documents of his tasks
    or dokumenty.id in (select dbo.viewer_task_documents())
    -- what he wrote in his running transaction
    or dokumenty.id in (select dbo.viewer_written_documents())
    -- a supervisor's proceedings of the people and positions below him
    or (dokumenty.postepowanie_status is not null
        and (case when coalesce(dokumenty.etap_uzytkownik_id, 0) <> 0 then dokumenty.etap_uzytkownik_id
                  else dokumenty.sys_user end) = any ((select dbo.viewer_supervised())::integer[]))
  $q$;
  -- The rows hanging on a document: with the document, as the member sees it.
  v_children constant text[][] := array[
    array['pliki', 'exists (select 1 from dbo.dokumenty D where D.id = pliki.dokument_id)'],
    array['dokumenty_kontrahenci',
          'exists (select 1 from dbo.dokumenty D where D.id = dokumenty_kontrahenci.dokument_id)'],
    array['postepowania_osoby', 'exists (select 1 from dbo.dokumenty D where D.id = postepowania_osoby.dokument_id)'],
    array['postepowania_etapy', 'exists (select 1 from dbo.dokumenty D where D.id = postepowania_etapy.dokument_id)'],
    array['postepowania_etapy_pliki',
          'exists (select 1 from dbo.postepowania_etapy E where E.id = postepowania_etapy_pliki.postepowanie_etap_id)']];
  v_table text;
  v_using text;
  v_policy record;
  i integer;
begin
  for i in 0 .. array_length(v_children, 1) loop
    if i = 0 then
      v_table := 'dokumenty';
      v_using := v_documents;
    else
      v_table := v_children[i][1];
      -- a maintenance session sees the rows of no document too
      v_using := '(select dbo.viewer_sees_everything()) or ' || v_children[i][2];
    end if;
    for v_policy in select polname from pg_policy where polrelid = format('dbo.%I', v_table)::regclass loop
      execute format('drop policy %I on dbo.%I', v_policy.polname, v_table);
    end loop;
    execute format('create policy %I on dbo.%I as permissive for select to arvena_users using (%s)',
                   v_table || '_visible', v_table, v_using);
    -- Writing is kept by the triggers; what is changed or deleted is what is seen.
    execute format('create policy %I on dbo.%I as permissive for insert to arvena_users with check (true)',
                   v_table || '_insert', v_table);
    execute format('create policy %I on dbo.%I as permissive for update to arvena_users using (true) with check (true)',
                   v_table || '_update', v_table);
    execute format('create policy %I on dbo.%I as permissive for delete to arvena_users using (true)',
                   v_table || '_delete', v_table);
    execute format('alter table dbo.%I enable row level security', v_table);
  end loop;
end
$$;
