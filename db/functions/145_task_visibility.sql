-- Who sees which task, kept by the server as the task register keeps it:
-- an administrator (and a maintenance session) every task; anybody else the
-- tasks he created and those he acts on: a private task only when it is his
-- own, any other when he acts for its assignee (dbo.getsubstitutep). A
-- monitor's session and a session that is not bound see none: the monitor
-- reads its user's tasks through its definer functions. Writing stays the
-- rights checks' matter; a write that takes a task out of its writer's sight
-- goes through dbo.task_hand_on.

-- The users whose tasks the bound user acts on (empty when no client is
-- bound). Policies call it as a sub-select, once per statement.
create or replace function dbo.app_acting_for() returns integer[]
language sql stable security definer set search_path = dbo, pg_temp
as $$
  select case when U.id is null then '{}'::integer[] else arvena_auth.acting_for(U.id) end
  from (select dbo.app_user_id() as id) U
$$;

-- The policy's rule for one task and the bound user, for the definer
-- functions that must ask it of a row they read past the policy.
create or replace function dbo.app_task_in_sight(p_creator integer, p_assignee integer, p_private text)
returns boolean
language sql stable
as $$
  select coalesce(dbo.app_is_admin()
                  or p_creator = dbo.app_user_id()
                  or (p_private = 'yes' and p_assignee = dbo.app_user_id())
                  or (p_private is distinct from 'yes' and p_assignee = any (dbo.app_acting_for())), false)
$$;

alter table dbo.zadania enable row level security;

-- Reading, changing and deleting: the tasks in the bound user's sight;
-- anyone with the right adds tasks, for others too (a cancelled
-- proceeding's notices are given in its initiator's name), and may write
-- any row he can change. The bound user's sets are sub-selects, computed
-- once per statement, and the rule stays in the open for the planner (no
-- function per row).
drop policy if exists zadania_in_sight on dbo.zadania;
create policy zadania_in_sight on dbo.zadania for all to arvena_users
  using ((select dbo.app_is_admin())
         or sys_user = (select dbo.app_user_id())
         or (prywatne = 'yes' and uzytkownik_id = (select dbo.app_user_id()))
         or (prywatne is distinct from 'yes' and uzytkownik_id = any ((select dbo.app_acting_for())::integer[])))
  with check (true);
-- The schema's owner and its members (the tool, upgrades) see every task.
drop policy if exists zadania_owner on dbo.zadania;
create policy zadania_owner on dbo.zadania for all to arvena_owner using (true) with check (true);

-- The task window's save of a new assignee or private flag: the row's own
-- update could not return a task that leaves its writer's sight. For the
-- task's lock holder (p_editor; a bound client only for his own user) who
-- sees it and holds the right to edit tasks; a change of a task cancels the
-- monitor's snooze. A task that leaves the writer's sight leaves his lock
-- too, as his window can no longer free it. False when the lock is not his.
create or replace function dbo.task_hand_on(p_task integer, p_editor integer, p_assignee integer, p_private text)
returns boolean
language plpgsql security definer set search_path = dbo, pg_temp
as $$
declare
  v_row record;
  v_kept boolean;
begin
  if not dbo.app_has_right('moduly_zadania', 'edycja')
     or (dbo.app_user_id() is not null and p_editor is distinct from dbo.app_user_id()) then
    raise exception 'Nie masz uprawnień do tego modułu.' using errcode = 'AR001', detail = 'moduly_zadania';
  end if;
  select Z.sys_user, Z.uzytkownik_id, Z.prywatne, Z.sys_edit_user into v_row
  from dbo.zadania Z where Z.id = p_task and Z.sys_deleted = 'no' for update;
  if not found or not dbo.app_task_in_sight(v_row.sys_user, v_row.uzytkownik_id, v_row.prywatne) then
    raise exception 'Nie masz uprawnień do tego modułu.' using errcode = 'AR001', detail = 'zadania';
  end if;
  if coalesce(v_row.sys_edit_user, 0) is distinct from coalesce(p_editor, 0) then
    return false;
  end if;
  v_kept := dbo.app_task_in_sight(v_row.sys_user, p_assignee, p_private);
  update dbo.zadania set uzytkownik_id = p_assignee, prywatne = p_private, nastepne_przypomnienie = null,
    sys_edit = p_editor, sys_edit_user = case when v_kept then sys_edit_user else 0 end,
    sys_date = case when v_kept then sys_date else localtimestamp end
  where id = p_task;
  return true;
end
$$;

-- Open tasks of a user, all of them, for the check before he is deleted.
create or replace function dbo.user_open_tasks(p_user integer) returns integer
language sql stable security definer set search_path = dbo, pg_temp
as $$
  select count(*)::integer from dbo.zadania
  where sys_deleted = 'no' and uzytkownik_id = p_user and wykonane = 'no'
    and dbo.app_has_right('ustawienia_uzytkownicy', 'usuwanie')
$$;
