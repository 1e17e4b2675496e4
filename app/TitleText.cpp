/*
 * Makes the automatic stream title and the status-bar text. The title is the player's title, or
 * the station name when that is empty, with kAutoTitleMark appended and then cut to
 * kMaxTitleBytes. NextAutoTitle returns nullopt when the result equals the current title, so
 * unchanged titles need no update.
 */
#include "app/TitleText.h"

#include "platform/TextLines.h"

std::string CutTitle(std::string_view title)
{
    return std::string(platform::CutUtf8(title, kMaxTitleBytes));
}

std::string MakeAutoTitle(std::string_view playerTitle, std::string_view stationName)
{
    std::string title(playerTitle.empty() ? stationName : playerTitle);
    // The mark is appended only when it is missing, so passing in an already marked title does not
    // double it.
    if (!title.ends_with(kAutoTitleMark))
        title += kAutoTitleMark;
    return CutTitle(title);
}

std::optional<std::string> NextAutoTitle(
    std::string_view playerTitle, std::string_view stationName, std::string_view currentTitle)
{
    std::string title = MakeAutoTitle(playerTitle, stationName);
    if (title == currentTitle)
        return std::nullopt;
    return title;
}

std::string BuildStatusText(std::string_view presenter, std::string_view title, bool bWithPresenter)
{
    std::string text;
    text.reserve(presenter.size() + title.size() + 3);
    if (bWithPresenter && !presenter.empty()) {
        text.push_back('[');
        text.append(presenter);
        text.append(std::string_view("] "));
    }
    text.append(title);
    // Trims trailing blanks, so presenter "A" with an empty title gives "[A]", not "[A] ".
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}
