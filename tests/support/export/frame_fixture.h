#pragma once
// A fresh export settings object per test, over a filter library holding nothing else.
#include "report/exportfilter.h"
#include "xpexport/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class FreshExportSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        XpExportStop();
        ExportFilterLibrary().Clear();
        XpExportStart();
    }
    void TearDown() override
    {
        XpExportStop();
        ExportFilterLibrary().Clear();
    }

    static std::vector<std::string> SaveListNames()
    {
        std::vector<std::string> names;
        for (const auto& entry : ExportFilterLibrary())
            names.push_back(entry.DisplayName);
        return names;
    }
};
