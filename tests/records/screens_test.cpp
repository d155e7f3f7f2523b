// Pictures of the three record windows for looking at, empty and on a given catalogue:
// MERCALIS_SHOTS=<folder> [MERCALIS_SHOTS_CATALOGUE=<file>]. Skipped otherwise.
#include "window_fixture.h"

#include "records/empresaunt.h"
#include "records/produnt.h"
#include "records/represunt.h"

#include <QFile>

namespace {

// Opens the three record windows one after the other and saves a picture of each, closing the
// first two before the next opens.
class Screens : public WindowTest {
protected:
    void SetUp() override
    {
        // Returns before the base SetUp; TearDown still runs, which is fine with an empty
        // environment pointer.
        if (qgetenv("MERCALIS_SHOTS").isEmpty())
            GTEST_SKIP() << "MERCALIS_SHOTS not set";
        const QByteArray demo = qgetenv("MERCALIS_SHOTS_CATALOGUE");
        // Must precede the base SetUp, which opens the file at this path. QFile::copy does not
        // overwrite an existing file.
        if (!demo.isEmpty())
            QFile::copy(QString::fromLocal8Bit(demo), QString::fromStdString(path));
        WindowTest::SetUp();
    }
    const char* Suffix() const { return qgetenv("MERCALIS_SHOTS_CATALOGUE").isEmpty() ? "vazio" : "demo"; }
    void Take(const char* window)
    {
        princ->Widget()->activateWindow();
        // The condition is never true, so this pumps events until the limit runs out.
        PumpUntil([] { return false; }, 20);
        Shot((std::string(window) + "-" + Suffix()).c_str());
    }
};

TEST_F(Screens, EachRecordWindow)
{
    OpenOrShow(jaProdutos, CadProdutos);
    Take("produtos");
    CadProdutos->ToolButton5->Click();
    Take("produtos-edicao");
    CadProdutos->ToolButton6->Click();
    CadProdutos->Close();
    Settle();
    OpenOrShow(jaEmpresa, CadEmpresa);
    Take("empresa");
    CadEmpresa->Close();
    Settle();
    OpenOrShow(jaRepresentantes, CadRepresentantes);
    Take("representantes");
}

}  // namespace
