#pragma once
// Form descriptions: the text that holds a form's components and their stored property
// values, nested as the components are. The files are UTF-8; texts become Windows-1252
// when read and go back to UTF-8 when written.
//
//   object RptFichaProd: TRptFichaProd
//     Caption = 'Ficha de Produto'
//     Font.Style = [fsBold]
//     Filtros.HTML.Author = 'x'
//     object RlFichaProd: TRlReport
//       Page.LeftMargin = 10.0
//       object RlBand1: TRlBand
//         Lines = (
//           'first'
//           'second')
//         Panels = <
//           item
//             Width = 440
//           end>
//         OnClick = RlBand1Click
//       end
//     end
//   end
//
// Values: integers (-12, $FF), floats with '.' (10.0, 1.5e3), True/False, identifiers
// (enumerations, colour names, handler and component names), sets [a, b], texts in single
// quotes with '' for a quote, #233 character codes and + joining pieces across lines,
// string lists ( ... ), collections < item ... end >, bytes { hex }.
//
// Reading assigns only what the text holds: nothing else is reset. An `object` whose name
// the root already owns is that component (its class must match); otherwise the class
// registry creates it, owned by the root, and the enclosing object's ReadChild adopts it.
// Loaded() runs on every component read, in file order, once the whole text is read and
// its component references are resolved. A damaged text raises EParserError naming the
// line (and the property or class); the values read before the error stay assigned.
#include "component.h"
#include "streams.h"

#include <string>
#include <string_view>

void ReadForm(TComponent* root, std::string_view utf8Text);
void ReadFormStream(TComponent* root, TStream& stream);
// EFOpenError when the file cannot be opened. A name beginning with ":/" is a Qt
// resource compiled into the program.
void ReadFormFile(TComponent* root, const FilePath& fileName);

// The root and, through GetChildren, its components, with every stored value in
// property-table order. UTF-8 text with LF line ends.
std::string WriteForm(const TComponent* root);
void WriteFormStream(const TComponent* root, TStream& stream);
void WriteFormFile(const TComponent* root, const FilePath& fileName);

// One property by dotted path, the value spelled as in a form ("'text'", "[fsBold]",
// "12"). EParserError for an unknown property or a bad value. Events and component
// references resolve against `root` (the object itself when it is a component).
void SetPropertyText(TPersistent* obj, std::string_view path, std::string_view valueText,
    TComponent* root = nullptr);
// The value as the writer would spell it (UTF-8); EParserError for an unknown property
// or one that is an object.
std::string GetPropertyText(const TPersistent* obj, std::string_view path);
