// The filter rules without any window: the decision between two namesakes comes from the caller.
#include <gtest/gtest.h>

#include <vector>

#include "model/FilterMerge.h"
#include "model/backup.h"

namespace {

String Masks(const CBuFiltList& list, const String& name) {
    const CBuFilt* f = list.Find(name);
    return f ? f->GetMaskList().ToText() : "(none)";
}

void Add(CBuFiltList& list, const String& name, std::initializer_list<const char*> masks) {
    auto* f = new CBuFilt(name);
    for (const char* m : masks) f->GetMaskList().Add(m);
    list.Add(f);
}

}  // namespace

// Each settlement applied to the namesakes that differ, asked last to first with the source's
// filter first; equal filters are not asked about, and a filter the target lacks is copied only
// when asked to.
TEST(FilterMerge, TheCallerSettlesEveryDifferingNamesake) {
    const struct {
        TFilterSettlement settle;
        bool addMissing;
        const char *sourceMusic, *targetMusic, *targetNew;
    } cases[] = {
        {TFilterSettlement::SourceTakesTarget, true, "*.wav; ", "*.wav; ", "*.new; "},
        {TFilterSettlement::TargetTakesSource, true, "*.mp3; ", "*.mp3; ", "*.new; "},
        {TFilterSettlement::TargetGainsSource, false, "*.mp3; ", "*.wav; *.mp3; ", "(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.settle));
        CBuFiltList source, target;
        Add(source, "Alpha", {"*.a"});
        Add(source, "Docs", {"*.doc", "*.txt"});
        Add(source, "Music", {"*.mp3"});
        Add(source, "New", {"*.new"});
        Add(target, "Alpha", {"*.b"});
        Add(target, "Docs", {"*.txt", "*.doc"});
        Add(target, "Music", {"*.wav"});
        Add(target, "Video", {"*.avi"});
        std::vector<String> asked;
        MergeFilterLists(source, target, [&](CBuFilt& s, CBuFilt& t) {
            EXPECT_EQ(&s, source.Find(s.GetName()));
            EXPECT_EQ(&t, target.Find(t.GetName()));
            asked.push_back(s.GetName());
            return c.settle;
        }, c.addMissing);
        EXPECT_EQ((std::vector<String>{"Music", "Alpha"}), asked);
        EXPECT_EQ(c.sourceMusic, Masks(source, "Music"));
        EXPECT_EQ(c.targetMusic, Masks(target, "Music"));
        EXPECT_EQ(c.targetNew, Masks(target, "New"));
        EXPECT_EQ("*.txt; *.doc; ", Masks(target, "Docs"));
        EXPECT_EQ("*.avi; ", Masks(target, "Video"));
        EXPECT_EQ("(none)", Masks(source, "Video"));
    }
}
