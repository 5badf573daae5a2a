#include "client/pages/update_page_services.h"

#include <qxxml/QXDom.h>
#include <qxxml/QXParser.h>

#include "client/pages/dialog_results.h"
#include "engine/catalog/xml_text.h"

namespace client {

namespace {

std::vector<QXElement*> ElementsNamed(QXNodeList* list) {
    std::vector<QXElement*> elements;
    for (unsigned long i = 0; list != nullptr && i < list->getLength(); ++i) {
        if (auto* element = dynamic_cast<QXElement*>(list->item(i))) {
            elements.push_back(element);
        }
    }
    return elements;
}

}  // namespace

bool FillRowsFromDocument(const std::filesystem::path& path, const char* record_name, UpdateRows& rows,
                          const std::function<bool(const QXElement& record)>& skip, int* filled) {
    rows.BeginFill();
    QXParser parser;
    if (path.empty() || parser.loadFile(path.c_str()) != 0) {
        return false;
    }
    QXDocument* document = parser.getDocument();
    for (QXElement* record : ElementsNamed(document->getElementsByTagName(record_name))) {
        if (!skip || !skip(*record)) {
            rows.AddRecord(*record);
        }
    }
    if (filled != nullptr) {
        *filled = rows.RowCount();
    }
    rows.EndFill();
    return true;
}

std::string RecordText(const QXElement& record, const char* name) {
    const std::vector<QXElement*> found =
        ElementsNamed(const_cast<QXElement&>(record).getElementsByTagName(name));
    if (found.empty() || found.front()->getContent() == nullptr) {
        return {};
    }
    return UnescapeXmlText(found.front()->getContent());
}

bool RunInstallAndHandOver(const std::function<void()>& init_install_session, ProgressDialogs& dialogs,
                           PageHost& host) {
    if (init_install_session) {
        init_install_session();
    }
    const InstallDialogEnd install = dialogs.RunInstall();
    if (install.reboot_required == 1) {
        host.SetRestartPending(install.resume_after_reboot);
    }
    host.AfterInstallation();
    return install.result == kIdOk;
}

}  // namespace client
