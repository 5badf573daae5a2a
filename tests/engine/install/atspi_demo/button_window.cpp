// A GTK window titled argv[1] with the buttons "Cancel" and argv[2]. Pressing argv[2] prints
// "clicked <caption>" and ends with 0; the window gives up with 3 after 60 seconds.
#include <gtk/gtk.h>

#include <cstdio>

namespace {

int exit_code = 3;

void OnClicked(GtkButton* button, gpointer) {
    std::printf("clicked %s\n", gtk_button_get_label(button));
    std::fflush(stdout);
    exit_code = 0;
    gtk_main_quit();
}

gboolean OnTimeout(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    // The virtual display may still be coming up on a loaded machine.
    bool opened = false;
    for (int attempt = 0; attempt < 100 && !(opened = gtk_init_check(&argc, &argv)); ++attempt) {
        g_usleep(100 * 1000);
    }
    if (!opened) {
        std::fprintf(stderr, "atspi_button_window: the display cannot be opened\n");
        return 1;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: atspi_button_window TITLE CAPTION\n");
        return 2;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argv[1]);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_container_add(GTK_CONTAINER(box), gtk_button_new_with_label("Cancel"));
    GtkWidget* button = gtk_button_new_with_label(argv[2]);
    g_signal_connect(button, "clicked", G_CALLBACK(OnClicked), nullptr);
    gtk_container_add(GTK_CONTAINER(box), button);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_timeout_add_seconds(60, OnTimeout, nullptr);
    gtk_widget_show_all(window);
    std::printf("shown\n");
    std::fflush(stdout);
    gtk_main();
    return exit_code;
}
