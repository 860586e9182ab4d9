/*
    A test-only cfgmgr32.dll for Wine, never shipped: the four functions hidapi's Windows backend
    needs and Wine's own cfgmgr32 lacks or stubs, built on SetupAPI (which Wine has). Everything
    else is forwarded to setupapi (cfgmgr32.def), as Wine's own cfgmgr32 does.

      CM_Get_Device_Interface_List_SizeW, CM_Get_Device_Interface_ListW
          the present interfaces of a class, through SetupDiGetClassDevsW + SetupDiEnumDeviceInterfaces
      CM_Get_Device_Interface_PropertyW
          DEVPKEY_Device_InstanceId only, through SetupDiOpenDeviceInterfaceW + SetupDiGetDeviceInstanceIdW
      CM_Locate_DevNodeW
          the devnode of an instance id: SetupAPI's own DevInst number, which Wine's
          CM_Get_DevNode_PropertyW (forwarded) understands while the device set that made it lives.
          Those sets are kept for the process's life (at most maxSets; then CR_FAILURE).

    Every buffer is bounded by the length the caller gave; one lock serialises every call (hidapi
    and the program call from several threads). Load it with WINEDLLOVERRIDES=cfgmgr32=n,b from
    the program's folder.
*/
#define WIN32_LEAN_AND_MEAN
#define _CFGMGR32_   /* this library defines the functions it declares */
#include <windows.h>
#include <initguid.h>
#include <devpkey.h>
#include <setupapi.h>
#include <cfgmgr32.h>
#include <wchar.h>

enum { maxSets = 64, maxPath = 1024, maxId = 512 };

static CRITICAL_SECTION lock;
static HDEVINFO sets[maxSets];
static int setCount = 0;

BOOL WINAPI DllMain (HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void) instance; (void) reserved;

    if (reason == DLL_PROCESS_ATTACH)
        InitializeCriticalSection (&lock);

    return TRUE;
}

/* Calls fn (path, context) for every present interface of the class; stops when fn returns FALSE. */
static void forEachInterface (const GUID* interfaceClass, BOOL (*fn) (const WCHAR*, void*), void* context)
{
    HDEVINFO set = SetupDiGetClassDevsW (interfaceClass, NULL, NULL, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);

    if (set == INVALID_HANDLE_VALUE)
        return;

    SP_DEVICE_INTERFACE_DATA data;
    data.cbSize = sizeof (data);

    for (DWORD i = 0; SetupDiEnumDeviceInterfaces (set, NULL, interfaceClass, i, &data); ++i)
    {
        union { SP_DEVICE_INTERFACE_DETAIL_DATA_W detail; BYTE bytes[sizeof (DWORD) + maxPath * sizeof (WCHAR)]; } u;
        ZeroMemory (&u, sizeof (u));
        u.detail.cbSize = sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_W);

        if (! SetupDiGetDeviceInterfaceDetailW (set, &data, &u.detail, sizeof (u), NULL, NULL))
            continue;

        u.bytes[sizeof (u) - 1] = 0;
        u.bytes[sizeof (u) - 2] = 0;

        if (! fn (u.detail.DevicePath, context))
            break;
    }

    SetupDiDestroyDeviceInfoList (set);
}

struct ListWriter { WCHAR* buffer; ULONG capacity; ULONG used; BOOL tooSmall; };

static BOOL countInterface (const WCHAR* path, void* context)
{
    ((struct ListWriter*) context)->used += (ULONG) wcslen (path) + 1;
    return TRUE;
}

static BOOL writeInterface (const WCHAR* path, void* context)
{
    struct ListWriter* w = context;
    const ULONG length = (ULONG) wcslen (path) + 1;

    /* One place is kept for the list's final zero. */
    if (w->used + length + 1 > w->capacity)
    {
        w->tooSmall = TRUE;
        return FALSE;
    }

    memcpy (w->buffer + w->used, path, length * sizeof (WCHAR));
    w->used += length;
    return TRUE;
}

CONFIGRET WINAPI CM_Get_Device_Interface_List_SizeW (PULONG length, LPGUID interfaceClass, DEVINSTID_W deviceId, ULONG flags)
{
    (void) flags;

    if (length == NULL || interfaceClass == NULL)
        return CR_INVALID_POINTER;

    if (deviceId != NULL && deviceId[0] != 0)
        return CR_INVALID_DATA;   /* the interfaces of one device: not needed, not given */

    struct ListWriter w = { NULL, 0, 0, FALSE };
    EnterCriticalSection (&lock);
    forEachInterface (interfaceClass, countInterface, &w);
    LeaveCriticalSection (&lock);
    *length = w.used + 1;
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Device_Interface_ListW (LPGUID interfaceClass, DEVINSTID_W deviceId, PZZWSTR buffer, ULONG length, ULONG flags)
{
    (void) flags;

    if (buffer == NULL || interfaceClass == NULL)
        return CR_INVALID_POINTER;

    if (length == 0)
        return CR_BUFFER_SMALL;

    if (deviceId != NULL && deviceId[0] != 0)
        return CR_INVALID_DATA;

    struct ListWriter w = { buffer, length, 0, FALSE };
    EnterCriticalSection (&lock);
    forEachInterface (interfaceClass, writeInterface, &w);
    LeaveCriticalSection (&lock);

    if (w.tooSmall)
    {
        buffer[0] = 0;
        return CR_BUFFER_SMALL;
    }

    buffer[w.used] = 0;
    return CR_SUCCESS;
}

/* The instance id of the device behind an interface path, into id (capacity characters). */
static BOOL instanceIdOf (LPCWSTR interfacePath, WCHAR* id, DWORD capacity)
{
    BOOL found = FALSE;
    HDEVINFO set = SetupDiCreateDeviceInfoList (NULL, NULL);

    if (set == INVALID_HANDLE_VALUE)
        return FALSE;

    SP_DEVICE_INTERFACE_DATA interfaceData;
    interfaceData.cbSize = sizeof (interfaceData);
    SP_DEVINFO_DATA deviceData;
    deviceData.cbSize = sizeof (deviceData);

    union { SP_DEVICE_INTERFACE_DETAIL_DATA_W detail; BYTE bytes[sizeof (DWORD) + maxPath * sizeof (WCHAR)]; } u;
    ZeroMemory (&u, sizeof (u));
    u.detail.cbSize = sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_W);

    if (SetupDiOpenDeviceInterfaceW (set, interfacePath, 0, &interfaceData)
        && SetupDiGetDeviceInterfaceDetailW (set, &interfaceData, &u.detail, sizeof (u), NULL, &deviceData)
        && SetupDiGetDeviceInstanceIdW (set, &deviceData, id, capacity, NULL))
    {
        id[capacity - 1] = 0;
        found = TRUE;
    }

    SetupDiDestroyDeviceInfoList (set);
    return found;
}

CONFIGRET WINAPI CM_Get_Device_Interface_PropertyW (LPCWSTR interfacePath, const DEVPROPKEY* key, DEVPROPTYPE* type,
                                                    PBYTE buffer, PULONG size, ULONG flags)
{
    (void) flags;

    if (interfacePath == NULL || key == NULL || type == NULL || size == NULL)
        return CR_INVALID_POINTER;

    if (memcmp (key, &DEVPKEY_Device_InstanceId, sizeof (DEVPROPKEY)) != 0)
        return CR_NO_SUCH_VALUE;

    WCHAR id[maxId];
    EnterCriticalSection (&lock);
    const BOOL found = instanceIdOf (interfacePath, id, maxId);
    LeaveCriticalSection (&lock);

    if (! found)
        return CR_NO_SUCH_DEVICE_INTERFACE;

    const ULONG needed = (ULONG) ((wcslen (id) + 1) * sizeof (WCHAR));
    *type = DEVPROP_TYPE_STRING;

    if (buffer == NULL || *size < needed)
    {
        *size = needed;
        return CR_BUFFER_SMALL;
    }

    memcpy (buffer, id, needed);
    *size = needed;
    return CR_SUCCESS;
}

/* The devnode of the device with this instance id in `set`, or 0. */
static DEVINST devnodeIn (HDEVINFO set, const WCHAR* wanted)
{
    SP_DEVINFO_DATA data;
    data.cbSize = sizeof (data);

    for (DWORD i = 0; SetupDiEnumDeviceInfo (set, i, &data); ++i)
    {
        WCHAR id[maxId];

        if (SetupDiGetDeviceInstanceIdW (set, &data, id, maxId, NULL))
        {
            id[maxId - 1] = 0;

            if (_wcsicmp (id, wanted) == 0)
                return data.DevInst;
        }
    }

    return 0;
}

CONFIGRET WINAPI CM_Locate_DevNodeW (PDEVINST node, DEVINSTID_W deviceId, ULONG flags)
{
    (void) flags;

    if (node == NULL)
        return CR_INVALID_POINTER;

    *node = 0;

    if (deviceId == NULL || deviceId[0] == 0)
        return CR_INVALID_DEVICE_ID;

    CONFIGRET result = CR_NO_SUCH_DEVNODE;
    EnterCriticalSection (&lock);

    /* The newest set first; a device not in any (one that came since) takes a new set. */
    for (int i = setCount; --i >= 0 && *node == 0;)
        *node = devnodeIn (sets[i], deviceId);

    if (*node == 0 && setCount < maxSets)
    {
        HDEVINFO set = SetupDiGetClassDevsW (NULL, NULL, NULL, DIGCF_ALLCLASSES | DIGCF_PRESENT);

        if (set != INVALID_HANDLE_VALUE)
        {
            sets[setCount++] = set;
            *node = devnodeIn (set, deviceId);
        }
    }
    else if (*node == 0)
    {
        result = CR_FAILURE;
    }

    if (*node != 0)
        result = CR_SUCCESS;

    LeaveCriticalSection (&lock);
    return result;
}
