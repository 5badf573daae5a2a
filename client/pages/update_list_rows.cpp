#include "client/pages/update_list_rows.h"

#include <cstring>

#include "engine/catalog/xml_text.h"
#include "engine/common/text_conversion.h"
#include "ui/text/decimal_text.h"

namespace {

// The elements named `name` below `record` in document order, `record` itself left out.
template <typename Visit>
void ForEachBelow(QXElement* record, const char* name, Visit visit) {
    if (record == nullptr) {
        return;
    }
    QXNodeList* found = record->getElementsByTagName(name);
    if (found == nullptr) {
        return;
    }
    for (unsigned long i = 0; i < found->getLength(); ++i) {
        QXNode* node = found->item(i);
        if (node != record && node->getNodeType() == QXNode::ELEMENT_NODE) {
            if (!visit(static_cast<QXElement*>(node))) {
                return;
            }
        }
    }
}

}  // namespace

std::vector<ui::ListRows::Column> UpdateListColumns(const MessageContents& texts) {
    return {
        {u" ", 29},
        {u" ", 30},
        {std::u16string(texts.LookupUiText(u"STR_UPDATE_MSG02")), 255},
        {std::u16string(texts.LookupUiText(u"STR_UPDATE_MSG03")), 76},
        {std::u16string(texts.LookupUiText(u"STR_UPDATE_MSG04")), 90},
        {u"ID", 0},
        {u"CHECKED", 0},
        {u"INDEPENDENT", 0},
        {u"SIZE", 0},
        {u"KIND", 0},
        {u"DESC", 0},
        {u"RESET", 0},
    };
}

int HasResetCommand(QXElement* record) {
    int found = 0;
    ForEachBelow(record, "ITEMCMD", [&](QXElement* command) {
        const char* content = command->getContent();
        if (content != nullptr && std::strcmp(content, "RESET") == 0) {
            found = 1;
            return false;
        }
        return true;
    });
    return found;
}

std::u16string RecordField(QXElement* record, const char* name) {
    std::u16string text;
    ForEachBelow(record, name, [&](QXElement* field) {
        if (const char* content = field->getContent(); content != nullptr) {
            text = Utf8ToWide(UnescapeXmlText(content));
        }
        return false;
    });
    return text;
}

std::u16string FirstWord(std::u16string_view text) {
    const size_t start = text.find_first_not_of(u' ');
    if (start == std::u16string_view::npos) {
        return {};
    }
    const size_t end = text.find(u' ', start);
    return std::u16string(text.substr(start, end == std::u16string_view::npos ? end : end - start));
}

int AppendUpdateRow(ui::ListRows& rows, QXElement* record) {
    const int row = rows.InsertRow(rows.RowCount(), u"", kEmptyBoxImage);
    const std::u16string kind = RecordField(record, "KIND");
    rows.SetImage(row, kMarkerColumn,
                  LeadingDecimalInteger(kind) > kMarkedKindLimit ? ui::ListRows::kNoImage : kMarkerImage);
    rows.SetText(row, kNameColumn, RecordField(record, "NAME"));
    rows.SetText(row, kVersionColumn, RecordField(record, "VERSION"));
    rows.SetText(row, kDateColumn, FirstWord(RecordField(record, "BULLETINEDATE")));
    rows.SetText(row, kIdColumn, RecordField(record, "ID"));
    rows.SetText(row, kCheckedColumn, std::u16string(kNo));
    rows.SetText(row, kIndependentColumn, RecordField(record, "INDEPENDENTINSTALL"));
    rows.SetText(row, kSizeColumn, RecordField(record, "FILESIZE"));
    rows.SetText(row, kKindColumn, kind);
    rows.SetText(row, kDescColumn, RecordField(record, "DESC"));
    rows.SetText(row, kResetColumn, std::u16string(HasResetCommand(record) == 1 ? kYes : kNo));
    return row;
}
