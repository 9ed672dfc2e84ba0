-- Text helpers shared by the server functions, and the T-SQL names the client's SQL uses.

-- The server's local time, as the client's statements ask for it ("GetDate()").
create or replace function dbo.getdate() returns timestamp
language sql stable parallel safe
as $$ select localtimestamp $$;

-- Stored form of user text back to quotes: "&#34;" then "&#39;", the reverse of QuotText.
create or replace function dbo.unquottext(p_text text) returns text
language sql immutable parallel safe
as $$ select replace(replace(p_text, '&#34;', '"'), '&#39;', '''') $$;

-- Text to its stored form: no quote characters remain.
create or replace function dbo.quot_text(p_text text) returns text
language sql immutable parallel safe
as $$ select replace(replace(p_text, '"', '&#34;'), '''', '&#39;') $$;

-- Plain text made safe inside an HTML mail body; quotes end up in the stored form.
create or replace function dbo.html_text(p_text text) returns text
language sql immutable parallel safe
as $$
  select dbo.quot_text(replace(replace(replace(coalesce(p_text, ''), '&', '&amp;'), '<', '&lt;'), '>', '&gt;'))
$$;

-- Names of a tree node and its ancestors, root first, in display form.
-- The table and its name column are identifiers, quoted here; a broken parent chain
-- (a cycle) ends after 100 steps instead of looping.
create or replace function dbo.tree_path(p_table regclass, p_name_column name, p_id integer, p_separator text)
returns text
language plpgsql stable
as $$
declare
  v_path text;
begin
  if p_id is null or p_id <= 0 then
    return '';
  end if;
  execute format($q$
    with recursive up (id, parent_id, node_name, depth) as (
      select t.id, t.parent_id, dbo.unquottext(t.%1$I::text), 0 from %2$s t where t.id = $1
      union all
      select t.id, t.parent_id, dbo.unquottext(t.%1$I::text), up.depth + 1
      from %2$s t join up on t.id = up.parent_id
      where up.depth < 100
    )
    select string_agg(coalesce(node_name, ''), $2 order by depth desc) from up $q$,
    p_name_column, p_table)
  into v_path
  using p_id, p_separator;
  return coalesce(v_path, '');
end
$$;

-- The number of a document as the lists show it: an annex adds " - " and its annex number.
create or replace function dbo.document_number(p_number text, p_annex_of integer, p_annex_number integer)
returns text
language sql immutable parallel safe
as $$
  select case when coalesce(p_annex_of, 0) = 0 then coalesce(p_number, '')
              else coalesce(p_number, '') || ' - ' || coalesce(p_annex_number::text, '') end
$$;
