-- Registration numbers of main documents are unique (letter case and outer
-- blanks aside) among the rows that are not deleted, confirmed and still-new
-- alike; annexes carry their main document's number. A unique index, so that
-- two clients confirming at the same moment cannot both store one number
-- whatever their isolation level. A database whose stored numbers already
-- repeat keeps working without it and says so.
do $$
begin
  if not exists (select 1 from dbo.dokumenty
                 where sys_deleted <> 'yes' and coalesce(aneks_do_id, 0) = 0 and btrim(nr_rejestracyjny) <> ''
                 group by lower(btrim(nr_rejestracyjny)) having count(*) > 1) then
    create unique index if not exists dokumenty_unique_number on dbo.dokumenty (lower(btrim(nr_rejestracyjny)))
      where sys_deleted <> 'yes' and coalesce(aneks_do_id, 0) = 0 and btrim(nr_rejestracyjny) <> '';
  else
    raise warning 'dokumenty: registration numbers repeat; they are not kept unique until that is corrected';
  end if;
end
$$;

-- Group ids: each new group takes a value no group had before.
create sequence if not exists dbo.dokumenty_group_seq;
select setval('dbo.dokumenty_group_seq', greatest(coalesce((select max(group_id) from dbo.dokumenty), 0),
                                                   (select last_value from dbo.dokumenty_group_seq), 1));
