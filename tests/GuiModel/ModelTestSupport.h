#pragma once

#include "JsonObjectFromText.h"
#include "text/Localizer.h"
#include "model/DisplaySwitches.h"
#include "model/Model.h"
#include "model/Node.h"
#include "model/ModelObject.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <gtest/gtest.h>
#include "LogLines.h"

#include "logging/GuiLog.h"

#include <algorithm>
#include <sstream>

// Readable failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

// Counts every announced key of one model object while it lives.
class KeyCounter
{
public:
    explicit KeyCounter(ModelObject& object)
    {
        QObject::connect(&object, &ModelObject::valueChanged, &m_context, [this](const QString& key) { ++m_counts[key]; });
    }
    int count(const QString& key) const { return m_counts.value(key); }
    // "key=n" for every announced key, sorted: one string shows all notifications at once.
    QString summary() const
    {
        QStringList parts;
        for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
            parts.append(it.key() + QLatin1Char('=') + QString::number(it.value()));
        return parts.join(QLatin1Char(' '));
    }
    void reset() { m_counts.clear(); }

private:
    QObject m_context;
    QMap<QString, int> m_counts;
};

// Texts from the test's own table; display switches set by the test and reset after it.
class ModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Localizer::setResourceFolder(QStringLiteral(CORVANTI_TEST_SOURCE_DIR "/GuiModel/strings"));
        Localizer::setCurrentLanguage(QStringLiteral("en"));
        DisplaySwitches::instance().setOverride(QStringLiteral("showNodeId"), false);
        DisplaySwitches::instance().setOverride(QStringLiteral("showTraffic"), false);
    }
    void TearDown() override
    {
        DisplaySwitches::instance().setOverride(QStringLiteral("showNodeId"), std::nullopt);
        DisplaySwitches::instance().setOverride(QStringLiteral("showTraffic"), std::nullopt);
    }
};

// A logged-in model ("me@x") with the local computer "1" ("here"), an own computer "2" ("desk")
// and computer "3" ("lab") shared by ann@x, made outside the model's list.
class AccountModelTest : public ModelTest
{
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        model.logIn();
        model.setEmail(QStringLiteral("me@x"));
        model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "1", "comp_name": "here", "status": "online", "local": true})"));
        model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "2", "comp_name": "desk", "status": "online"})"));
        local = model.findNodeWithId(QStringLiteral("1"));
        own = model.findNodeWithId(QStringLiteral("2"));
        shared = std::make_shared<Node>(QStringLiteral("3"), &model);
        shared->updateFromJson(JsonObjectFromText(R"({"id_comp": "3", "comp_name": "lab", "status": "online", "email": "ann@x"})"));
    }

    // "local", "own", or any other name for the shared computer.
    NodePtr node(const char* name) const
    {
        const QLatin1String which(name);
        if (which == QLatin1String("local"))
            return local;
        return which == QLatin1String("own") ? own : shared;
    }

    Model model;
    NodePtr local;
    NodePtr own;
    NodePtr shared;
};
