// Which output categories the side bar shows and which outputs a site generates.
#pragma once

#include <cstdint>

#include "settings/Options.h"

namespace pernoly {

class CCategoryOption : public CSaveOptions {
    PERNOLY_OPTION_RECORD(CCategoryOption)

public:
    static constexpr const char* kSection = "CategoryOptions";

    // Every switch starts on; only a load that finds no "IndexCgi" key turns the CGI index off.
    void Exchange(int mode, const std::string& iniFile, IParameterStore* database) override;

#define PERNOLY_CATEGORY_SWITCH(Name)                  \
    int32_t Get##Name() const { return m_##Name; }     \
    void Set##Name(int32_t v) { m_##Name = v; }

    PERNOLY_CATEGORY_SWITCH(Welcome)
    PERNOLY_CATEGORY_SWITCH(DB)
    PERNOLY_CATEGORY_SWITCH(Index)
    PERNOLY_CATEGORY_SWITCH(IndexHtm)
    PERNOLY_CATEGORY_SWITCH(IndexJava)
    PERNOLY_CATEGORY_SWITCH(IndexCgi)
    PERNOLY_CATEGORY_SWITCH(Tree)
    PERNOLY_CATEGORY_SWITCH(TreeRdf)
    PERNOLY_CATEGORY_SWITCH(TreeHtm)
    PERNOLY_CATEGORY_SWITCH(TreeJava)
    PERNOLY_CATEGORY_SWITCH(New)
    PERNOLY_CATEGORY_SWITCH(Channel)
#undef PERNOLY_CATEGORY_SWITCH

private:
    int32_t m_Welcome = 1;
    int32_t m_DB = 1;
    int32_t m_Index = 1;
    int32_t m_IndexHtm = 1;
    int32_t m_IndexJava = 1;
    int32_t m_IndexCgi = 1;
    int32_t m_Tree = 1;
    int32_t m_TreeRdf = 1;
    int32_t m_TreeHtm = 1;
    int32_t m_TreeJava = 1;
    int32_t m_New = 1;
    int32_t m_Channel = 1;
};

}  // namespace pernoly
