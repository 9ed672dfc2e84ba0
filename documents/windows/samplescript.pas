// Przykładowy skrypt typu dokumentu.
// Skrypt jest uruchamiany przy każdym zdarzeniu okna dokumentu i okna etapu
// postępowania; nazwę zdarzenia podaje zmienna sysEvent.
// Wartości pól dodatkowych odczytuje i zapisuje się przez ich identyfikatory
// (lista "Dostępne zmienne" obok edytora) albo przez GetDocumentData i
// SetDocumentData; zmienne skryptu mają przedrostek "w", aby nie kolidowały
// z identyfikatorami pól.
var
  wKwota, wNetto, wStawka: Extended;
  wNazwa, wRodzaj, wNumer: String;
  wRola, wUzytkownik, wWiersz: Integer;
  wWartosc: Variant;

begin
  // Podpisy zakładek okna dokumentu.
  if (sysEvent = 'OnCreate') or (sysEvent = 'OnShow') then
  begin
    SetControlCaption('additional_info_tab', 'Dane uzupełniające');
    SetControlCaption('datasets_tab', 'Zestawienia');
  end;

  // Wartości początkowe pól nowego dokumentu.
  if sysEvent = 'OnCreate' then
  begin
    if sysCurrentDocumentId > 0 then
    begin
      wWartosc := GetDocumentData(sysCurrentDocumentId, 'stawka_vat');
      if VarIsNull(wWartosc) then
        SetDocumentData(sysCurrentDocumentId, 'stawka_vat', 23);
      SetDocumentData(sysCurrentDocumentId, 'data_wplywu', GetDate);
    end;
  end;

  // Postępowanie: co widać i co wolno na kolejnych etapach.
  if sysIsProceeding and ((sysEvent = 'OnCreate') or (sysEvent = 'OnShow')) then
  begin
    if sysStage = '' then
    begin
      // Postępowanie jeszcze nie ruszyło: bez pól akceptacji.
      SetFieldVisible('akceptacja_kierownika', False);
      SetFieldVisible('uwagi_ksiegowosci', False);
      SetHeaderVisible('Akceptacja', False);
    end
    else if sysStage = '@finished' then
    begin
      // Postępowanie zakończone: dokument tylko do odczytu.
      SetControlAction('files_add', 0);
      SetControlAction('files_delete', 0);
      SetControlAction('document_details', 1);
      DisableWindowControl('proceeding_tab_priority');
    end
    else if sysStage = '@cancelled' then
    begin
      SetControlAction('files_add', 0);
      SetControlAction('tasks', 0);
      SetControlAction('send_email', 0);
    end
    else if sysStage = 'Kierownik' then
    begin
      SetFieldVisible('akceptacja_kierownika', True);
      SetFieldRequired('akceptacja_kierownika', True);
      SetFieldEditable('kwota_netto', False);
      SetControlAction('files_edit', 1);
      SetHeaderExpanded('Akceptacja', True);
      ChangeAction(2, 'Przekaż do księgowości', GetStageId('Księgowość'));
    end
    else if sysStage = 'Księgowość' then
    begin
      SetFieldVisible('uwagi_ksiegowosci', True);
      SetFieldEditable('akceptacja_kierownika', False);
      DisableAction(4);
      ChangeAction(1, 'Zaksięguj', 0);
    end;
  end;

  // Rozpoczęcie postępowania tylko przez osobę z rolą.
  if sysEvent = 'OnPrepareProceeding' then
  begin
    wRola := GetRoleId('Inicjator');
    if (wRola > 0) and (GetUserRole(sysUserId, 'Inicjator') = 0) then
      ErrorMessage := 'Postępowanie może rozpocząć tylko osoba z rolą "Inicjator".';
  end;

  // Uruchomienie postępowania: osoby etapów z ról, etapy opcjonalne.
  if sysEvent = 'OnStartProceeding' then
  begin
    wRola := GetRoleId('Kierownik działu');
    if wRola > 0 then
    begin
      wUzytkownik := GetUserFromRole(wRola);
      if wUzytkownik > 0 then
        SetStageUserOrRole('Kierownik', wUzytkownik)
      else
        SetStageUserOrRole('Kierownik', -wRola);
    end;
    wRola := GetRoleId('Księgowość');
    if wRola > 0 then
      SetStageUserOrRole('Księgowość', -wRola);
    wKwota := 0;
    if sysCurrentDocumentId > 0 then
    begin
      wWartosc := GetDocumentData(sysCurrentDocumentId, 'kwota_netto');
      if not VarIsNull(wWartosc) then
        wKwota := wWartosc;
    end;
    // Zarząd tylko przy kwotach powyżej 10 000.
    if wKwota > 10000 then
      EnableStages('Zarząd')
    else
      DisableStages('Zarząd');
    DeleteDisabledStages;
  end;

  // Zmiana wartości pola.
  if sysEvent = 'OnValueChange' then
  begin
    if sysCurrentDocumentId > 0 then
    begin
      // Nazwa dokumentu z rodzaju i numeru umowy.
      wRodzaj := VarToStr(GetDocumentData(sysCurrentDocumentId, 'rodzaj_umowy'));
      wNumer := VarToStr(GetDocumentData(sysCurrentDocumentId, 'numer_umowy'));
      if (wRodzaj <> '') and (wNumer <> '') then
      begin
        wNazwa := 'Umowa ' + LowerCase(wRodzaj) + ' nr ' + wNumer;
        SetDocumentData(sysCurrentDocumentId, 'nazwa', wNazwa);
      end;
      // Termin wypowiedzenia tylko dla umów na czas nieokreślony.
      SetFieldVisible('termin_wypowiedzenia', wRodzaj = 'Na czas nieokreślony');
      SetFieldRequired('termin_wypowiedzenia', wRodzaj = 'Na czas nieokreślony');
    end;
  end;

  // Sprawdzenie pól przed akcją postępowania.
  if sysEvent = 'OnCheck' then
  begin
    if (sysActionId = 1) and GetFieldVisible('akceptacja_kierownika') then
    begin
      wWartosc := GetDocumentData(sysCurrentDocumentId, 'akceptacja_kierownika');
      if VarToStr(wWartosc) = '' then
        ErrorMessage := 'Uzupełnij pole "Akceptacja kierownika".';
    end;
    if ErrorMessage = '' then
    begin
      wWartosc := GetDocumentData(sysCurrentDocumentId, 'kwota_netto');
      if not VarIsNull(wWartosc) and (wWartosc < 0) then
        ErrorMessage := 'Kwota netto nie może być ujemna.';
    end;
  end;

  // Status rozszerzony po akcji.
  if sysEvent = 'OnAction' then
  begin
    if sysActionId = 1 then
      SetExtStatus('Zaakceptowany')
    else if sysActionId = 2 then
      SetExtStatus('Przekazany dalej')
    else if sysActionId = 5 then
      SetExtStatus('Odrzucony');
  end;

  // Zapis dokumentu: dane kontrahenta.
  if sysEvent = 'OnSave' then
  begin
    wNumer := VarToStr(GetDocumentData(sysCurrentDocumentId, 'numer_kontrahenta'));
    if wNumer <> '' then
    begin
      wWiersz := GetCustomerIdFromNumber(wNumer);
      if wWiersz > 0 then
        SetCustomerData(wWiersz, 'ostatnia_umowa', GetDate);
    end;
  end;

  // Dodany plik: odczyt komórek arkusza.
  if sysEvent = 'OnLoadFile' then
  begin
    if LowerCase(ExtractFileExt(sysLastEditedFileName)) = '.xlsx' then
    begin
      if SpreadsheetsHelper.LoadWorkbookFromAttachment(sysLastEditedFileIdentifier, 'Arkusz') then
      begin
        wWartosc := SpreadsheetsHelper.GetCellValue('Arkusz', '#1', 'B2');
        if not VarIsNull(wWartosc) then
          SetDocumentData(sysCurrentDocumentId, 'kwota_netto', wWartosc);
        wWartosc := SpreadsheetsHelper.GetCellValue('Arkusz', '#1', 'B3');
        if not VarIsNull(wWartosc) then
          SetDocumentData(sysCurrentDocumentId, 'numer_umowy', VarToStr(wWartosc));
        SpreadsheetsHelper.UnloadWorkbook('Arkusz');
      end;
    end;
  end;

  // Kwota brutto zaokrąglona do groszy.
  if (sysEvent = 'OnChange') or (sysEvent = 'OnExit') then
  begin
    wWartosc := GetDocumentData(sysCurrentDocumentId, 'kwota_netto');
    if not VarIsNull(wWartosc) then
    begin
      wNetto := wWartosc;
      wStawka := 23;
      wWartosc := GetDocumentData(sysCurrentDocumentId, 'stawka_vat');
      if not VarIsNull(wWartosc) then
        wStawka := wWartosc;
      wKwota := CurrencyRound(wNetto * (1 + wStawka / 100), 2);
      SetDocumentData(sysCurrentDocumentId, 'kwota_brutto', wKwota);
    end;
  end;
end.
