/*
 * Wraps the XPM arrays compiled in through the includes as Qt pictures. The toolbar and icon
 * methods hand out QPixmap or QIcon, which need a running GUI application. ThemeIcons stays with
 * QImage, so a console tool can call it.
 */
#include "res/Resources.h"

#include "res/toolbar/tb_accessed.xpm"
#include "res/toolbar/tb_attr.xpm"
#include "res/toolbar/tb_check.xpm"
#include "res/toolbar/tb_content.xpm"
#include "res/toolbar/tb_created.xpm"
#include "res/toolbar/tb_delete.xpm"
#include "res/toolbar/tb_ext.xpm"
#include "res/toolbar/tb_name.xpm"
#include "res/toolbar/tb_new.xpm"
#include "res/toolbar/tb_open.xpm"
#include "res/toolbar/tb_path.xpm"
#include "res/toolbar/tb_picture.xpm"
#include "res/toolbar/tb_save.xpm"
#include "res/toolbar/tb_search.xpm"
#include "res/toolbar/tb_size.xpm"
#include "res/toolbar/tb_written.xpm"
#include "res/velmora_16.xpm"
#include "res/velmora_32.xpm"
#include "res/velmora_doc_32.xpm"

QPixmap CResources::ToolbarImage(int index) {
    // The position in this table is the index callers pass, so a new picture goes in at its
    // button's place and kToolbarImageCount grows with it. Too few entries would still compile and
    // leave null pointers at the end.
    static const char* const* const images[kToolbarImageCount] = {
        tb_new_xpm,     tb_open_xpm, tb_save_xpm,   tb_check_xpm,   tb_name_xpm,
        tb_size_xpm,    tb_ext_xpm,  tb_attr_xpm,   tb_created_xpm, tb_accessed_xpm,
        tb_written_xpm, tb_path_xpm, tb_content_xpm, tb_picture_xpm, tb_delete_xpm,
        tb_search_xpm,
    };
    // Index 16 is the first one refused; the caller gets a null pixmap.
    if (index < 0 || index >= kToolbarImageCount) {
        return {};
    }
    return QPixmap(images[index]);
}

QIcon CResources::AppIcon() {
    QIcon icon;
    icon.addPixmap(QPixmap(velmora_16_xpm));
    icon.addPixmap(QPixmap(velmora_32_xpm));
    return icon;
}

QPixmap CResources::DocumentIcon() {
    return QPixmap(velmora_doc_32_xpm);
}

std::vector<CResources::SThemeIcon> CResources::ThemeIcons() {
    return {
        {"16x16/apps/velmora.png", QImage(velmora_16_xpm)},
        {"32x32/apps/velmora.png", QImage(velmora_32_xpm)},
        {"32x32/mimetypes/application-x-velmora.png", QImage(velmora_doc_32_xpm)},
    };
}
