// The devices outline with 100 computers of 20 devices each: one computer's "computer_changed"
// redrawn through the item model's per-row updates, against rebuilding the whole outline.

#include "model/Model.h"
#include "model/Node.h"
#include "pages/CVDevicesModel.h"
#include "pages/CVDevicesView.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <benchmark/benchmark.h>

namespace {

QJsonObject Computer(int id)
{
    QJsonArray devices;
    for (int d = 0; d < 20; ++d)
        devices.append(QJsonObject{{"id_device", QStringLiteral("%1-%2").arg(id).arg(d)}, {"usb_info", QJsonObject{{"class", 8}}},
                                   {"status", "online"}});
    return QJsonObject{{"id_comp", QString::number(id)}, {"comp_name", QStringLiteral("pc %1").arg(id)}, {"status", "online"},
                       {"devices", devices}};
}

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

struct Outline
{
    Model model;
    CVDevicesModel items;
    CVDevicesView view;
    Outline()
    {
        model.logIn();
        for (int id = 0; id < 100; ++id)
            model.updateNodeFromJson(Computer(id));
        view.setDevicesModel(&items);
        items.setNodes(model.nodes());
        view.expandAll();
        view.resize(800, 600);
        view.show();
        QApplication::processEvents();
    }
};

// mode 0: the changed computer's rows only; mode 1: the whole outline rebuilt.
void BM_ComputerChangedRedrawn(benchmark::State& state)
{
    App();
    Outline outline;
    const QJsonObject record = Computer(50);
    Node* node = outline.model.findNodeWithId(QStringLiteral("50")).get();
    for (auto _ : state) {
        outline.model.updateNodeFromJson(record);
        if (state.range(0) == 0) {
            outline.items.reloadNode(node);
        } else {
            CVDevicesModel fresh;
            fresh.setNodes(outline.model.nodes());
            outline.view.setDevicesModel(&fresh);
            outline.view.expandAll();
            outline.view.viewport()->repaint();
            outline.view.setDevicesModel(&outline.items);
            continue;
        }
        outline.view.viewport()->repaint();
    }
}

} // namespace

BENCHMARK(BM_ComputerChangedRedrawn)->Arg(0)->Arg(1)->ArgName("rebuild")->Unit(benchmark::kMicrosecond);
