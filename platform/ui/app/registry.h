#pragma once
// The child-window registry: one flag per child window, true exactly while that window
// exists. The main form's handlers open or re-show a window through it; every registered
// child's close handler frees the window and clears its flag (the child close rule):
//
//   void TCadProdutos::FormClose(TObject*, TCloseAction& action) { CloseChild(jaProdutos, action); }
//   void TPrinc::ActCadProdutosExecute(TObject*) { OpenOrShow(jaProdutos, CadProdutos); }
#include "ui/app/application.h"
#include "ui/forms/form.h"

#include <array>

// Index 0 company, 1 products, 2 representatives, 3 and 4 none, 5 report generation,
// 6 about, 7 credits.
enum TJanela : int {
    jaEmpresa = 0, jaProdutos = 1, jaRepresentantes = 2, jaGeraRpt = 5, jaSobre = 6, jaCyber = 7
};
constexpr int kJanelas = 8;
extern std::array<bool, kJanelas> JanelasAbertas;

// Open or re-show window i: an open one is shown (brought to the front) and restored if
// minimised, a maximised one staying maximised; otherwise a new one is created into
// `ref` through the application (it shows at the end of its creation), shown, and only
// then flagged. A window whose creation fails stays unflagged and the error propagates.
template <typename T>
void OpenOrShow(int i, T*& ref)
{
    if (JanelasAbertas.at(size_t(i))) {
        ref->Show();
        if (ref->WindowState() == wsMinimized)
            ref->SetWindowState(wsNormal);
        return;
    }
    Application().CreateForm(ref);
    ref->Show();
    JanelasAbertas.at(size_t(i)) = true;
}

// The child close rule: the window is freed and its flag cleared; nothing else.
inline void CloseChild(int i, TCloseAction& action)
{
    action = caFree;
    JanelasAbertas.at(size_t(i)) = false;
}
