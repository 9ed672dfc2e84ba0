var a, b: String; c: TDateTime; ok: Boolean; v: Variant;
begin
  ok := GetAttachmentDetails('D#1', a, b, c);
  ok := SendMail('x', 'y');
  v := SpreadsheetsHelper.GetCellValue('wb', '', 'A1');
  if VarIsNull(kwota) then ErrorMessage := 'Brak kwoty ' + IntToStr(sysUserId);
end.
