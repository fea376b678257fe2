/*
 * Checks how the model merges banner messages into its store and what it reports back for each.
 * Partial messages add to the store, while full ones replace it and report the banners that
 * vanished with "valid" set to "false". Results are compared as compact JSON text, whose keys come
 * out sorted, so the expected strings list them in that order. What is stored is seen indirectly,
 * by resetting with null and reading what gets withdrawn.
 */
#include "DllModel.h"

#include "ControlTestSupport.h"

#include <gtest/gtest.h>

using namespace corvanti::control;
using control_test::Compact;

namespace {

struct BannerStep
{
    std::string message;
    std::string result;
};

// Runs the messages through UpdateBanners in order; then checks what a full repeat of nothing
// withdraws, which shows what is stored.
void RunSteps(const std::vector<BannerStep>& steps, const std::string& storedAtEnd)
{
    // One model serves all steps, so each result depends on the messages before it.
    std::shared_ptr<CDllModel> model = CDllModel::Create();
    for (const BannerStep& step : steps)
        EXPECT_EQ(Compact(model->UpdateBanners(JsonFromText(step.message))), step.result) << step.message;
    EXPECT_EQ(Compact(model->ResetBanners(Json::Value())), storedAtEnd);
}

}

TEST(DllModelBanners, PartialMessagesReportOnlyNewAndChangedBanners)
{
    // The second step repeats banner "a" unchanged and yields nothing; it also shows that the text
    // "true" counts as partial. The null banner "c" is neither reported nor stored, as the final
    // text lacks it.
    RunSteps({
                 {"{\"partial\":true,\"banners\":{\"a\":{\"t\":1}}}", "{\"a\":{\"t\":1}}"},
                 {"{\"partial\":\"true\",\"banners\":{\"a\":{\"t\":1}}}", "{}"},
                 {"{\"partial\":true,\"banners\":{\"a\":{\"t\":2},\"b\":{\"t\":3}}}", "{\"a\":{\"t\":2},\"b\":{\"t\":3}}"},
                 {"{\"partial\":true,\"banners\":{\"c\":null}}", "{}"},
                 {"{\"partial\":true}", "{}"},
                 {"{\"partial\":true,\"banners\":[{\"t\":1}]}", "{}"},
                 {"{\"partial\":true,\"banners\":\"a\"}", "{}"},
             },
             "{\"a\":{\"t\":2,\"valid\":\"false\"},\"b\":{\"t\":3,\"valid\":\"false\"}}");
}

TEST(DllModelBanners, FullMessagesWithdrawWhatIsNoLongerSent)
{
    // "A" is withdrawn once, by the second message; the third no longer mentions it. The text "no"
    // counts as a full message.
    RunSteps({
                 {"{\"banners\":{\"A\":{\"text\":\"x\"}}}", "{\"A\":{\"text\":\"x\"}}"},
                 {"{\"partial\":false,\"banners\":{\"B\":{\"text\":\"y\"}}}",
                  "{\"A\":{\"text\":\"x\",\"valid\":\"false\"},\"B\":{\"text\":\"y\"}}"},
                 // Sent again: reported again in full mode.
                 {"{\"partial\":\"no\",\"banners\":{\"B\":{\"text\":\"y\"}}}", "{\"B\":{\"text\":\"y\"}}"},
             },
             "{\"B\":{\"text\":\"y\",\"valid\":\"false\"}}");
}

TEST(DllModelBanners, FullMessageWithoutBannersWithdrawsEverything)
{
    for (const std::string message : {"{}", "{\"partial\":false}", "{\"banners\":[1]}", "null", "\"banners\"", "[{\"banners\":{}}]"}) {
        std::shared_ptr<CDllModel> model = CDllModel::Create();
        // "B" has no members, so its withdrawal consists of the mark alone.
        model->UpdateBanners(JsonFromText("{\"banners\":{\"A\":{\"t\":1},\"B\":{}}}"));
        EXPECT_EQ(Compact(model->UpdateBanners(JsonFromText(message))), "{\"A\":{\"t\":1,\"valid\":\"false\"},\"B\":{\"valid\":\"false\"}}") << message;
        // The withdrawn banners have left the store, so a second reset finds nothing.
        EXPECT_EQ(Compact(model->ResetBanners(Json::Value())), "{}") << message;
    }
}

TEST(DllModelBanners, StoredBannersThatAreNotObjectsAreWithdrawnByTheMarkAlone)
{
    std::shared_ptr<CDllModel> model = CDllModel::Create();
    model->MergeBanners(JsonFromText("{\"s\":\"text\",\"n\":5,\"a\":[1]}"));
    // "n" is replaced by 6 and carries no mark, while "s" and "a" are withdrawn. As a text and an
    // array cannot hold a "valid" member, an object with just the mark takes their place.
    EXPECT_EQ(Compact(model->ResetBanners(JsonFromText("{\"n\":6}"))),
              "{\"a\":{\"valid\":\"false\"},\"n\":6,\"s\":{\"valid\":\"false\"}}");
}

TEST(DllModelBanners, ResultsAreCopiesOfTheStore)
{
    std::shared_ptr<CDllModel> model = CDllModel::Create();
    Json::Value result = model->MergeBanners(JsonFromText("{\"a\":{\"t\":1}}"));
    // If the result shared data with the store, the stored value would now be 99 and the merge
    // below would report "a" as changed.
    result["a"]["t"] = 99;
    EXPECT_EQ(Compact(model->MergeBanners(JsonFromText("{\"a\":{\"t\":1}}"))), "{}");
}
