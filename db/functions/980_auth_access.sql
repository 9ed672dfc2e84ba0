-- The owner runs the functions of arvena_auth, which only the definer
-- functions of dbo call (members have no usage of the schema); a session's
-- binding is a temporary table the owner creates.
do $$
declare
  r record;
begin
  for r in
    select format('arvena_auth.%I(%s)', p.proname, pg_get_function_identity_arguments(p.oid)) as name
    from pg_proc p where p.pronamespace = 'arvena_auth'::regnamespace
  loop
    execute format('alter function %s owner to arvena_owner', r.name);
    execute format('revoke execute on function %s from public', r.name);
  end loop;
  execute format('grant temporary on database %I to arvena_owner', current_database());
end
$$;
