#pragma once
// Creating the two report forms at start-up, after the export module has started
// (XpExportStart) and after the main window: the product sheet first, whose export
// components register the text and CSV writers behind the pack's eight, then the
// letterhead. Both are owned by `owner` and live until it frees them.
class TCatalogue;
class TComponent;

// Through Application().CreateForm, which needs the form reader's classes registered.
// `store` may be null (no catalogue: each report prints its one empty page); otherwise
// it must outlive the forms. Sets the global references RptFichaProd and RptTimbrado.
void CreateReportForms(TComponent* owner, TCatalogue* store);
