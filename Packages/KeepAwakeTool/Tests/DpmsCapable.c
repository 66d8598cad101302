/* Preloaded into xfce4-power-manager by the Keep awake tests: the test
   desktop's X server has no DPMS extension, and that power manager aborts
   when an inhibit ends on such a display (its DPMS code runs without the
   settings it only makes for a DPMS-capable one). Saying the display is
   capable takes it down its usual path; libXext's DPMS requests still find
   no extension and do nothing. */
typedef struct _XDisplay Display;

int DPMSCapable(Display* display) {
    (void)display;
    return 1;
}
