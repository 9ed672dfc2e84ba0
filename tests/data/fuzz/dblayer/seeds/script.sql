select 'a;b'; select $$x;$$; -- c
/* d; */ select E'\';'