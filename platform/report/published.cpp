// The published properties of the report's classes, as form descriptions store them
// (lengths in millimetres), and their registration with the class registry.
#include "base/errors.h"
#include "base/streams.h"
#include "graphics/picture.h"
#include "report/band.h"
#include "report/frame.h"
#include "report/printables.h"
#include "report/report.h"
#include "report/rl_dataset.h"

namespace {

// fpCustom is the one value for which TRlPageSetup stores PageWidth and PageHeight.
const TEnumNames kPaperSizeNames = {"fpA4", "fpA3", "fpA5", "fpB5", "fpLetter", "fpLegal", "fpExecutive",
                                    "fpCustom"};
const TEnumNames kOrientationNames = {"poPortrait", "poLandscape"};
const TEnumNames kDuplexNames = {"dpNone", "dpHorizontal", "dpVertical"};
const TEnumNames kOutputBinNames = {"obFirst", "obLower", "obMiddle", "obManual", "obEnvelope", "obAuto"};
const TEnumNames kBiDiModeNames = {"bdLeftToRight", "bdRightToLeft"};
const TEnumNames kShapeNames = {"rlsRectangle", "rlsCircle", "rlsVertLine", "rlsHorLine", "rlsTopAndBottom",
                                "rlsRightAndLeft"};
const TEnumNames kBandTypeNames = {"rbTitle", "rbPageHeader", "rbColumnHeader", "rbDetail", "rbColumnFooter",
                                   "rbPageFooter", "rbSummary"};
const TEnumNames kReportOptionNames = {"FirstPageHeader", "LastPageFooter"};
const TEnumNames kUnitsNames = {"ruMillimeters", "ruInches"};

// A data-set reference as a component reference: the form names the data set component.
TComponent* DataSetComponent(IRlDataSet* ds) { return dynamic_cast<TComponent*>(ds); }

// Turns a component reference back into a data set. Null passes through as null, so a link can be
// cleared; a component of another kind raises an error with its name instead of silently leaving
// the link empty.
IRlDataSet* AsDataSet(TComponent* component)
{
    if (!component)
        return nullptr;
    // A cast across the object's base classes: it yields null when the component does not
    // implement IRlDataSet.
    auto* ds = dynamic_cast<IRlDataSet*>(component);
    if (!ds)
        throw EConvertError("'" + component->Name() + "' is not a data set");
    return ds;
}

// A picture as the bytes of its image file; empty for no picture.
std::vector<std::uint8_t> PictureBytes(const TPicture& picture)
{
    // LoadPictureBytes reads an empty vector as no picture, so this state survives saving and
    // loading.
    if (picture.Empty())
        return {};
    TMemoryStream stream;
    picture.SaveToStream(stream);
    return stream.Bytes();
}

// The reverse of PictureBytes. It changes the given picture in place, so its owner needs no
// separate setter.
void LoadPictureBytes(TPicture& picture, const std::vector<std::uint8_t>& bytes)
{
    // Handled first, so that LoadFromStream is not asked to read an image from an empty stream.
    if (bytes.empty()) {
        picture.Assign(nullptr);
        return;
    }
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
    // Writing leaves the position at the end; without the rewind the picture would find nothing to
    // read.
    stream.SetPosition(0);
    picture.LoadFromStream(stream);
}

// Position and size of a printable in millimetres.
template <typename C>
void DefineBounds(TPublisher<C>& p)
{
    // Size() is in 0.1 mm, so 125 reads as 12.5 mm and is multiplied back on writing. Each setter
    // copies the whole rectangle, changes one member and hands it to SetSize, which keeps the
    // other three values.
    p.Float("Left", [](const C& c) { return c.Size().Left / 10; },
            [](C& c, long double mm) { auto s = c.Size(); s.Left = mm * 10; c.SetSize(s); });
    p.Float("Top", [](const C& c) { return c.Size().Top / 10; },
            [](C& c, long double mm) { auto s = c.Size(); s.Top = mm * 10; c.SetSize(s); });
    // Setting all four properties calls SetSize four times, so it meets rectangles in which some
    // values are new and others still old.
    p.Float("Width", [](const C& c) { return c.Size().Width / 10; },
            [](C& c, long double mm) { auto s = c.Size(); s.Width = mm * 10; c.SetSize(s); });
    p.Float("Height", [](const C& c) { return c.Size().Height / 10; },
            [](C& c, long double mm) { auto s = c.Size(); s.Height = mm * 10; c.SetSize(s); });
}

// Works for a class that has DataSet, SetDataSet, DataField and SetDataField; TRlDBText and
// TRlDBImage use it.
template <typename C>
void DefineDataLink(TPublisher<C>& p)
{
    // The class holds an IRlDataSet while the property is a component, hence a cast in each
    // direction. A data set that is not a component reads as null here.
    p.Component("DataSet", [](const C& c) { return DataSetComponent(c.DataSet()); },
                [](C& c, TComponent* v) { c.SetDataSet(AsDataSet(v)); });
    p.Text("DataField", &C::DataField, &C::SetDataField);
}

// Shared by TRlImage, which stores its picture, and TRlDBImage, which has a data link instead.
template <typename C>
void DefinePicturePlacement(TPublisher<C>& p)
{
    p.Bool("Center", &C::Center, &C::SetCenter);
    p.Bool("Stretch", &C::Stretch, &C::SetStretch);
}

}  // namespace

void TRlFrame::DefineProperties(TPublisher<TRlFrame>& p)
{
    using C = TRlFrame;
    // A default has to agree with what a new object holds, because a property absent from the form
    // keeps its constructed value.
    p.Colour("Color", &C::Color, &C::SetColor).Default(clBlack);
    p.Int("Width", &C::Width, &C::SetWidth).Default(1);
    p.Enum("Style", kPenStyleNames, &C::Style, &C::SetStyle).Default(psSolid);
    p.Bool("DrawTop", &C::DrawTop, &C::SetDrawTop);
    p.Bool("DrawBottom", &C::DrawBottom, &C::SetDrawBottom);
    p.Bool("DrawLeft", &C::DrawLeft, &C::SetDrawLeft);
    p.Bool("DrawRight", &C::DrawRight, &C::SetDrawRight);
}

void TRlPageSetup::DefineProperties(TPublisher<TRlPageSetup>& p)
{
    using C = TRlPageSetup;
    // Keep this ahead of the two page lengths: SetPaperSize overwrites both for a standard paper,
    // while for fpCustom it leaves them alone and the lengths that follow supply the size.
    p.Enum("PaperSize", kPaperSizeNames, &C::PaperSize, &C::SetPaperSize).Default(fpA4);
    p.Enum("Orientation", kOrientationNames, &C::Orientation, &C::SetOrientation).Default(poPortrait);
    p.Int("Columns", &C::Columns, &C::SetColumns).Default(1);
    p.Float("ColumnSpace", &C::ColumnSpace, &C::SetColumnSpace);
    // Only a custom paper stores its size; a standard one has it from PaperSize.
    p.Float("PageWidth", &C::PageWidth, &C::SetPageWidth)
        .StoredWhen([](const C& c) { return c.PaperSize() == fpCustom; });
    // The setters turn PaperSize into fpCustom once a length is 0.005 mm or more off the standard,
    // so a size changed through them meets this condition and is stored.
    p.Float("PageHeight", &C::PageHeight, &C::SetPageHeight)
        .StoredWhen([](const C& c) { return c.PaperSize() == fpCustom; });
    // The margins are in millimetres; ColumnWidth multiplies them by 10 before subtracting them
    // from the paper width.
    p.Float("LeftMargin", &C::LeftMargin, &C::SetLeftMargin).Default(10);
    p.Float("TopMargin", &C::TopMargin, &C::SetTopMargin).Default(10);
    p.Float("RightMargin", &C::RightMargin, &C::SetRightMargin).Default(10);
    p.Float("BottomMargin", &C::BottomMargin, &C::SetBottomMargin).Default(10);
}

void TRlPrinterSettings::DefineProperties(TPublisher<TRlPrinterSettings>& p)
{
    using C = TRlPrinterSettings;
    p.Int("Copies", &C::Copies, &C::SetCopies).Default(1);
    p.Enum("Duplex", kDuplexNames, &C::Duplex, &C::SetDuplex).Default(dpNone);
    p.Int("FirstPage", &C::FirstPage, &C::SetFirstPage);
    p.Int("LastPage", &C::LastPage, &C::SetLastPage);
    p.Enum("OutputBin", kOutputBinNames, &C::OutputBin, &C::SetOutputBin).Default(obFirst);
}

void TRlPrintable::DefineProperties(TPublisher<TRlPrintable>& p)
{
    using C = TRlPrintable;
    // The publisher's type fixes C, so the bounds go through TRlPrintable's own Size and SetSize.
    DefineBounds(p);
    p.Bool("Enabled", &C::Enabled, &C::SetEnabled).Default(true);
    // Only a getter is given: it returns the address of the frame the printable already has, so
    // nested properties are set on that object and ownership does not move.
    p.Object("Frame", [](C& c) -> TPersistent* { return &c.Frame(); });
    p.Colour("Color", &C::Color, &C::SetColor).Default(clWhite);
    p.Bool("Transparent", &C::Transparent, &C::SetTransparent).Default(true);
    p.Bool("AlignToBand", &C::AlignToBand, &C::SetAlignToBand);
}

void TRlCustomLabel::DefineProperties(TPublisher<TRlCustomLabel>& p)
{
    using C = TRlCustomLabel;
    p.Object("Font", [](C& c) -> TPersistent* { return &c.Font(); });
    p.Enum("Alignment", AlignmentNames(), &C::Alignment, &C::SetAlignment).Default(taLeftJustify);
    p.Bool("AutoSize", &C::AutoSize, &C::SetAutoSize).Default(true);
    p.Bool("AutoStretch", &C::AutoStretch, &C::SetAutoStretch);
    p.Bool("WordWrap", &C::WordWrap, &C::SetWordWrap).Default(true);
    p.Enum("BiDiMode", kBiDiModeNames, &C::BiDiMode, &C::SetBiDiMode).Default(bdLeftToRight);
}

void TRlLabel::DefineProperties(TPublisher<TRlLabel>& p)
{
    p.Text("Caption", &TRlLabel::Caption, &TRlLabel::SetCaption);
}

void TRlDBText::DefineProperties(TPublisher<TRlDBText>& p)
{
    DefineDataLink(p);
}

void TRlExpr::DefineProperties(TPublisher<TRlExpr>& p)
{
    using C = TRlExpr;
    // Only the data set half of DefineDataLink, as Expression stands in for DataField.
    p.Component("DataSet", [](const C& c) { return DataSetComponent(c.DataSet()); },
                [](C& c, TComponent* v) { c.SetDataSet(AsDataSet(v)); });
    p.Text("Expression", &C::Expression, &C::SetExpression);
}

void TRlShape::DefineProperties(TPublisher<TRlShape>& p)
{
    using C = TRlShape;
    p.Enum("Shape", kShapeNames, &C::Shape, &C::SetShape).Default(rlsRectangle);
    // Like Frame, the pen and brush are reached in place and are not replaced.
    p.Object("Pen", [](C& c) -> TPersistent* { return &c.Pen(); });
    p.Object("Brush", [](C& c) -> TPersistent* { return &c.Brush(); });
}

void TRlImage::DefineProperties(TPublisher<TRlImage>& p)
{
    using C = TRlImage;
    DefinePicturePlacement(p);
    // Reading this property saves the whole picture into a memory stream and copies out the bytes,
    // so it is costly for large images. Writing an empty vector clears the picture.
    p.Binary("Picture", [](const C& c) { return PictureBytes(c.Picture()); },
             [](C& c, std::vector<std::uint8_t> bytes) { LoadPictureBytes(c.Picture(), bytes); });
}

void TRlDBImage::DefineProperties(TPublisher<TRlDBImage>& p)
{
    // No Picture property is published here, so the form holds the placement and the link but no
    // image bytes.
    DefinePicturePlacement(p);
    DefineDataLink(p);
}

void TRlCustomBand::DefineProperties(TPublisher<TRlCustomBand>& p)
{
    using C = TRlCustomBand;
    p.Enum("BandType", kBandTypeNames, &C::BandType, &C::SetBandType).Default(rbDetail);
    // The getter divides tenths by 10, but SetWidthMM takes millimetres as they are; multiplying
    // here as DefineBounds does would make the band ten times too wide. Left and Top are not
    // published for bands.
    p.Float("Width", [](const C& c) { return c.StoredWidth() / 10; }, [](C& c, long double mm) { c.SetWidthMM(mm); });
    // The default is in the getter's unit: a height of 100 tenths reads as 10 mm.
    p.Float("Height", [](const C& c) { return c.Size().Height / 10; },
            [](C& c, long double mm) { c.SetHeightMM(mm); })
        .Default(10);
    p.Colour("Color", &C::Color, &C::SetColor).Default(clWhite);
    // No default of true is declared here, unlike in TRlPrintable.
    p.Bool("Transparent", &C::Transparent, &C::SetTransparent);
    p.Object("Frame", [](C& c) -> TPersistent* { return &c.Frame(); });
    p.Bool("Enabled", &C::Enabled, &C::SetEnabled).Default(true);
    p.Bool("AlignToBottom", &C::AlignToBottom, &C::SetAlignToBottom);
    p.Bool("ForceNewColumn", &C::ForceNewColumn, &C::SetForceNewColumn);
    p.Bool("ForceNewPage", &C::ForceNewPage, &C::SetForceNewPage);
}

void TRlCustomReport::DefineProperties(TPublisher<TRlCustomReport>& p)
{
    using C = TRlCustomReport;
    p.Text("ReportTitle", &C::ReportTitle, &C::SetReportTitle);
    // Both options belong to the default, so switching either one off makes the value differ from
    // it.
    p.Set("Options", kReportOptionNames, &C::Options, &C::SetOptions)
        .Default(TRlReportOptions{TRlReportOption::FirstPageHeader, TRlReportOption::LastPageFooter});
    p.Bool("PrintIfEmpty", &C::PrintIfEmpty, &C::SetPrintIfEmpty).Default(true);
    p.Object("Page", [](C& c) -> TPersistent* { return &c.Page(); });
    p.Object("Font", [](C& c) -> TPersistent* { return &c.Font(); });
    p.Object("Frame", [](C& c) -> TPersistent* { return &c.Frame(); });
    p.Enum("Units", kUnitsNames, &C::Units, &C::SetUnits).Default(ruMillimeters);
    // A percentage. SetZoom limits it to 1 to 300, so a form holding 500 loads as 300.
    p.Int("Zoom", &C::Zoom, &C::SetZoom).Default(100);
    p.Bool("SnapToGrid", &C::SnapToGrid, &C::SetSnapToGrid).Default(true);
    p.Bool("ShowProgress", &C::ShowProgress, &C::SetShowProgress).Default(true);
    // Loading goes through SetDataSet, which also asks for the removal notice that later clears
    // the link.
    p.Component("DataSet", [](const C& c) { return DataSetComponent(c.DataSet()); },
                [](C& c, TComponent* v) { c.SetDataSet(AsDataSet(v)); });
    p.Object("PrinterSettings", [](C& c) -> TPersistent* { return &c.PrinterSettings(); });
}

// Has to run before the registry is asked for one of these names. The shared bases that publish
// properties above, such as TRlPrintable and TRlCustomBand, are not registered, so a form names
// the concrete classes.
void RegisterReportClasses()
{
    RegisterComponentClass<TRlReport>("TRlReport");
    RegisterComponentClass<TRlBand>("TRlBand");
    RegisterComponentClass<TRlLabel>("TRlLabel");
    RegisterComponentClass<TRlDBText>("TRlDBText");
    RegisterComponentClass<TRlExpr>("TRlExpr");
    RegisterComponentClass<TRlShape>("TRlShape");
    RegisterComponentClass<TRlImage>("TRlImage");
    RegisterComponentClass<TRlDBImage>("TRlDBImage");
    // Registered with the controls so that a form can also hold a data set for their DataSet
    // properties to name.
    RegisterComponentClass<TRlMemoryDataSet>("TRlMemoryDataSet");
}
