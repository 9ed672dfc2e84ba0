-- Stage actions: what ending a proceeding needs on the server.

-- Removes every stage's file copies of a proceeding that has ended. The history rows stay
-- as they were: removing the copies is no change of a stage's files, so their marks are kept.
create or replace function dbo.proceeding_drop_stage_files(p_document integer) returns void
language plpgsql
as $$
declare
  v_ids integer[];
  v_marks text[];
begin
  select array_agg(E.id), array_agg(E.zmodyfikowane_pliki::text) into v_ids, v_marks
  from dbo.postepowania_etapy E where E.dokument_id = p_document;
  if v_ids is null then
    return;
  end if;
  delete from dbo.postepowania_etapy_pliki where postepowanie_etap_id = any (v_ids);
  update dbo.postepowania_etapy E set zmodyfikowane_pliki = M.mark::dbo.yes_no
  from unnest(v_ids, v_marks) as M (id, mark)
  where E.id = M.id and E.zmodyfikowane_pliki is distinct from M.mark::dbo.yes_no;
end
$$;
