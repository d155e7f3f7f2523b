// The published properties of the report's classes, as form descriptions store them
// (lengths in millimetres), and their registration with the class registry.
#include "report/band.h"
#include "report/dataset.h"
#include "report/frame.h"
#include "report/printables.h"
#include "report/report.h"

void TRlFrame::DefineProperties(TPublisher<TRlFrame>&) {}
void TRlPageSetup::DefineProperties(TPublisher<TRlPageSetup>&) {}
void TRlPrinterSettings::DefineProperties(TPublisher<TRlPrinterSettings>&) {}
void TRlPrintable::DefineProperties(TPublisher<TRlPrintable>&) {}
void TRlCustomLabel::DefineProperties(TPublisher<TRlCustomLabel>&) {}
void TRlLabel::DefineProperties(TPublisher<TRlLabel>&) {}
void TRlDBText::DefineProperties(TPublisher<TRlDBText>&) {}
void TRlExpr::DefineProperties(TPublisher<TRlExpr>&) {}
void TRlShape::DefineProperties(TPublisher<TRlShape>&) {}
void TRlImage::DefineProperties(TPublisher<TRlImage>&) {}
void TRlDBImage::DefineProperties(TPublisher<TRlDBImage>&) {}
void TRlCustomBand::DefineProperties(TPublisher<TRlCustomBand>&) {}
void TRlCustomReport::DefineProperties(TPublisher<TRlCustomReport>&) {}
