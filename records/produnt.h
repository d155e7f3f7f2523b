/*
 * Holds the window's controls as plain pointers that stay null until BindComponents looks them up
 * by name on the form. The navigator, the data source and the edit-mode flag live in TRecordForm,
 * which calls back through Editando, Visualizando and UpdateStates. The click handlers either pass
 * a command to the navigator or act on the photo.
 */
#pragma once
// The product window: one product of the catalogue at a time, under the navigation tool
// bar and the reference search box; view mode (every field inaccessible) and edit mode
// (the fields and the photo can be used).
#include "records/recordform.h"

class TAction;
class TActionList;
class TControlBar;
class TDBEdit;
class TDBImage;
class TEdit;
class TGroupBox;
class TLabel;
class TMenuItem;
class TOpenPictureDialog;
class TPanel;
class TPopupMenu;
class TToolBar;
class TToolButton;

class TCadProdutos : public TRecordForm {
public:
    explicit TCadProdutos(TComponent* owner);
    ~TCadProdutos() override;
    AnsiString ClassName() const override { return "TCadProdutos"; }
    AnsiString FormResource() const override { return ":/records/produnt.form"; }
    // Must run before the click handlers and UpdateStates, which use the control pointers
    // unchecked. It also opens the window's data set, when a catalogue is open.
    void BindComponents() override;

    TControlBar* ControlBar1 = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TToolButton* ToolButton8 = nullptr;   // first
    TToolButton* ToolButton4 = nullptr;   // previous
    TToolButton* ToolButton1 = nullptr;   // next
    TToolButton* ToolButton2 = nullptr;   // last
    TToolButton* ToolButton3 = nullptr;   // new
    TToolButton* ToolButton7 = nullptr;   // delete
    TToolButton* ToolButton5 = nullptr;   // edit
    TToolButton* ToolButton10 = nullptr;  // save
    TToolButton* ToolButton6 = nullptr;   // cancel
    TToolBar* ToolBar2 = nullptr;
    TLabel* Label29 = nullptr;
    TEdit* EditProcura = nullptr;
    // Its enabled state doubles as the edit-mode flag that the photo handlers test, so enabling it
    // elsewhere would also open the photo to changes.
    TPanel* Panel = nullptr;
    TDBEdit* EditRef = nullptr;
    TDBEdit* EditDesc = nullptr;
    TDBEdit* EditCodBarras = nullptr;
    TGroupBox* GBCar = nullptr;
    TDBEdit* EditProveniencia = nullptr;
    TDBEdit* EditMarca = nullptr;
    TDBEdit* EditCoresDisp = nullptr;
    TGroupBox* GBDimP = nullptr;
    TDBEdit* EditConteudo = nullptr;
    TDBEdit* EditLargura = nullptr;
    TDBEdit* EditProf = nullptr;
    TDBEdit* EditAltura = nullptr;
    TDBEdit* EditQuant = nullptr;
    TGroupBox* GBDimMaster = nullptr;
    TDBEdit* EditPesoMaster = nullptr;
    // Looked up under exactly this spelling, so the member's text name in BindComponents and the
    // component on the form have to agree.
    TDBEdit* EdirLarguraMaster = nullptr;
    TDBEdit* EditProfMaster = nullptr;
    TDBEdit* EditAlturaMaster = nullptr;
    TDBEdit* EditCusto = nullptr;
    TDBEdit* EditCustoMaster = nullptr;
    TDBEdit* EditIPI = nullptr;
    TGroupBox* GBFoto = nullptr;
    TDBImage* Foto = nullptr;
    TDBEdit* EditObs = nullptr;
    TOpenPictureDialog* OpenDlg = nullptr;
    TActionList* ActionNaveg = nullptr;
    TAction* TabEdit = nullptr;
    TPopupMenu* PopupMenuImg = nullptr;
    TMenuItem* Importar1 = nullptr;
    TMenuItem* ApagarImagem1 = nullptr;
    // Enabled only while an existing record is edited; the other image items are also enabled for
    // a new one.
    TMenuItem* ColarImagem = nullptr;
    TMenuItem* CopiarImagem = nullptr;

    // Kept in UTF-8; FormCreate converts it for the status text.
    static constexpr const char* kViewModeText =
        "Modo de Visualização. Clique em Editar (Alt+E) para alterar os campos.";

    void FormCreate(TObject* sender);
    // An empty search box, or a window without a navigator, leaves the current record alone.
    void EditProcuraChange(TObject* sender);
    void FotoDblClick(TObject* sender);
    // These two are called only when the mode really changes, not on every state event.
    void Editando(TObject* sender) override;
    void Visualizando(TObject* sender) override;
    // The navigation buttons.
    void ToolButton8Click(TObject* sender);
    void ToolButton4Click(TObject* sender);
    void ToolButton1Click(TObject* sender);
    void ToolButton2Click(TObject* sender);
    void ToolButton3Click(TObject* sender);
    void ToolButton7Click(TObject* sender);
    void ToolButton5Click(TObject* sender);
    void ToolButton10Click(TObject* sender);
    void ToolButton6Click(TObject* sender);
    // The photo's popup items.
    void ApagarImagem1Click(TObject* sender);
    void ColarImagemClick(TObject* sender);
    void CopiarImagemClick(TObject* sender);

private:
    // The base class calls this also when no catalogue is open, so it has to cope with a null
    // Navigator().
    void UpdateStates() override;
};

// The constructor does not set this pointer; the destructor resets it to null if it points to the
// window being destroyed.
extern TCadProdutos* CadProdutos;
