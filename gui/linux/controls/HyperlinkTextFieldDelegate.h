#pragma once

class HyperlinkTextField;
class QUrl;

// Told when the user clicks a link of a HyperlinkTextField; the field opens nothing itself.
class HyperlinkTextFieldDelegate
{
public:
    virtual ~HyperlinkTextFieldDelegate() = default;
    virtual void linkClicked(HyperlinkTextField* field, const QUrl& url) = 0;
};
