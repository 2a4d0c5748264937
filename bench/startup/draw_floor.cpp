// The floor of the view's first frame: the same immediate-mode calls with the same OpenGL state
// as ObjectView's initializeGL and its paintGL in points, in a window of the view's size, in a
// program with nothing else (Xlib and GLX, no toolkit). The vertex file's first three fields a
// line are read beforehand, untimed; it prints the seconds from the frame's first call to the end
// of glFinish after the swap, the first frame being timed, as the view's is.
//   draw_floor VERTEX_FILE WIDTH HEIGHT

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// As ObjectView::verticesPerBatch.
constexpr int verticesPerBatch = 1 << 16;

struct Point {
    double x, y, z;
};

// The first three comma-separated fields of every line, as doubles (0 where one does not
// convert); the generated meshes hold nothing else.
std::vector<Point> readVertices(const char* path) {
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    std::vector<Point> points;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        double c[3] = {0, 0, 0};
        for (double& value : c) {
            p = std::from_chars(p, end, value).ptr;
            while (p < end && *p != ',' && *p != '\n')
                ++p;
            if (p < end && *p == ',')
                ++p;
        }
        points.push_back({c[0], c[1], c[2]});
        while (p < end && *p++ != '\n') {
        }
    }
    return points;
}

void drawFrame(const std::vector<Point>& points, int width, int height) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glScaled(1.0 - 1.0 / width, 1.0 - 1.0 / height, 1.0);
    glScaled(2.0, 2.0, 0);
    gluOrtho2D(-1, 1, 1, -1);
    glBegin(GL_POINTS);
    glColor3f(1, 0, 0);
    int inBatch = 0;
    for (const Point& v : points) {
        glVertex3d(v.x, -v.y, v.z);
        if (++inBatch == verticesPerBatch) {
            glEnd();
            glFlush();
            glBegin(GL_POINTS);
            inBatch = 0;
        }
    }
    glEnd();
}

} // namespace

int main(int argc, char* argv[]) {
    const int width = argc == 4 ? std::atoi(argv[2]) : 0;
    const int height = argc == 4 ? std::atoi(argv[3]) : 0;
    if (width < 1 || height < 1) {
        std::fprintf(stderr, "usage: %s VERTEX_FILE WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    const std::vector<Point> points = readVertices(argv[1]);

    Display* const display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: no display\n", argv[0]);
        return 1;
    }
    // What the toolkit asks for by default: 8 bits a colour, a 24-bit depth and 8-bit stencil.
    int attributes[] = {GLX_RGBA,
                        GLX_DOUBLEBUFFER,
                        GLX_RED_SIZE,
                        8,
                        GLX_GREEN_SIZE,
                        8,
                        GLX_BLUE_SIZE,
                        8,
                        GLX_DEPTH_SIZE,
                        24,
                        GLX_STENCIL_SIZE,
                        8,
                        None};
    XVisualInfo* const visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (!visual) {
        std::fprintf(stderr, "%s: no GLX visual\n", argv[0]);
        return 1;
    }
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes windowAttributes{};
    windowAttributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    windowAttributes.event_mask = StructureNotifyMask;
    const Window window =
        XCreateWindow(display, root, 0, 0, unsigned(width), unsigned(height), 0, visual->depth,
                      InputOutput, visual->visual, CWColormap | CWEventMask, &windowAttributes);
    XMapWindow(display, window);
    for (XEvent event{}; event.type != MapNotify;)
        XNextEvent(display, &event);
    const GLXContext context = glXCreateContext(display, visual, nullptr, True);
    glXMakeCurrent(display, window, context);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);

    const auto start = std::chrono::steady_clock::now();
    drawFrame(points, width, height);
    glXSwapBuffers(display, window);
    glFinish();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%.6f\n", seconds.count());

    glXMakeCurrent(display, None, nullptr);
    glXDestroyContext(display, context);
    XDestroyWindow(display, window);
    XFreeColormap(display, windowAttributes.colormap);
    XFree(visual);
    XCloseDisplay(display);
    return 0;
}
