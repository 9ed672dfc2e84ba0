var i, n: Integer; s: String; l: TStringList;
function F(A: Integer; B: Integer = 2): Integer; begin Result := A * B; end;
procedure P(var X: String); begin X := X + '!'; end;
begin
  for i := 1 to 10 do begin if i mod 2 = 0 then Continue; n := n + F(i); end;
  while n > 0 do n := n div 3;
  repeat Inc(n) until n > 5;
  case n of 1..3: s := 'a'; 6: s := 'b'; else s := 'c'; end;
  try s := s + IntToStr(1 div n); except s := 'e'; end;
  try P(s); finally s := s + #13#10; end;
  l := TStringList.Create; l.Delimiter := ';'; l.DelimitedText := 'a;"b c";d'; s := l[1]; l.Free;
  if (3 in [1, 2..4]) and not False then s := Format('%d %s %.2f', [n, s, 1.5]);
  s := FormatFloat('#,##0.00', 1234.5) + FormatDateTime('yyyy-mm-dd', EncodeDate(2024, 1, 2));
end.
