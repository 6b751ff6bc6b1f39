<?xml version="1.0" encoding="UTF-8"?>
<!-- Version Management Console for games: one dense table of every game found, managed or not,
     with its version, the version it had before, the user's update and duplicate flags and every
     patch known for it. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="ViewCommon.xsl"/>
  <xsl:output method="html" encoding="UTF-8" indent="no" doctype-system="about:legacy-compat"/>
  <xsl:param name="kind" select="'Games'"/>

  <xsl:template match="/">
    <xsl:variable name="apps" select="//a"/>
    <html>
      <xsl:call-template name="head">
        <xsl:with-param name="title">Version Management Console</xsl:with-param>
      </xsl:call-template>
      <body>
        <div class="bar">
          <b>Version Management Console · <xsl:value-of select="$kind"/></b>
          <span>
            <xsl:value-of select="count($apps[not(@a_manage = '0')])"/> managed of <xsl:value-of select="count($apps)"/> ·
            <xsl:value-of select="count($apps/u[@u_status = 'cur' or @u_status = 'any'])"/> patches apply
          </span>
        </div>
        <div class="wrap">
          <xsl:choose>
            <xsl:when test="not($apps)">
              <div class="empty"><b>Nothing to manage yet</b>Run a search to find what is installed on this computer.</div>
            </xsl:when>
            <xsl:otherwise>
              <table class="vmc">
                <xsl:call-template name="columns"/>
                <tr><th>Name and folder</th><th>Version</th><th>Before</th><th>Flags</th><th>Patches</th></tr>
              </table>
              <xsl:apply-templates select="$apps" mode="vmc">
                <xsl:sort select="translate(@a_name, 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')"/>
              </xsl:apply-templates>
            </xsl:otherwise>
          </xsl:choose>
        </div>
      </body>
    </html>
  </xsl:template>

  <!-- The console's columns: every application's rows are a table of their own (so the engine lays
       out only the ones in sight), and fixed columns line them up as one. -->
  <xsl:template name="columns">
    <colgroup><col style="width: 31%"/><col style="width: 24%"/><col style="width: 14%"/><col style="width: 18%"/><col style="width: 13%"/></colgroup>
  </xsl:template>

  <xsl:template match="a" mode="vmc">
    <div class="vrow">
      <table class="vmc">
        <xsl:call-template name="columns"/>
        <xsl:apply-templates select="." mode="vmc-rows"/>
      </table>
    </div>
  </xsl:template>

  <xsl:template match="a" mode="vmc-rows">
    <tr class="app">
      <td>
        <b><xsl:value-of select="@a_name"/></b>
        <div class="where"><xsl:call-template name="where"/></div>
      </td>
      <td><xsl:call-template name="version"/></td>
      <td>
        <xsl:choose>
          <xsl:when test="@a_previous_v_id != '' and @a_previous_v_id != @v_id">
            <xsl:value-of select="@a_previous_v_name"/><xsl:if test="not(@a_previous_v_name)">#<xsl:value-of select="@a_previous_v_id"/></xsl:if>
          </xsl:when>
          <xsl:otherwise><span class="muted">unchanged</span></xsl:otherwise>
        </xsl:choose>
      </td>
      <td>
        <xsl:choose>
          <xsl:when test="@a_manage = '0'"><span class="flag">not managed</span></xsl:when>
          <xsl:otherwise><span class="flag on">managed</span></xsl:otherwise>
        </xsl:choose>
        <br/>
        <xsl:choose>
          <xsl:when test="@a_update_q = '0'"><span class="flag">no update check</span></xsl:when>
          <xsl:otherwise><span class="flag on">update check</span></xsl:otherwise>
        </xsl:choose>
        <br/>
        <xsl:choose>
          <xsl:when test="@a_dupes_q = '1'"><span class="flag warn">asks on duplicates</span></xsl:when>
          <xsl:otherwise><span class="flag">no duplicate check</span></xsl:otherwise>
        </xsl:choose>
      </td>
      <td class="size">
        <xsl:value-of select="count(u[@u_status = 'cur' or @u_status = 'any'])"/> of <xsl:value-of select="count(u)"/>
      </td>
    </tr>
    <xsl:for-each select="u">
      <tr class="sub">
        <td colspan="2">
          <xsl:text>↳ </xsl:text><xsl:value-of select="@u_filename"/><xsl:if test="not(@u_filename)">Patch <xsl:value-of select="@u_id"/></xsl:if>
          <span class="muted"><xsl:text> </xsl:text><xsl:value-of select="@u_filesize_txt"/></span>
        </td>
        <td><xsl:call-template name="status-text"/></td>
        <td colspan="2" class="acts">
          <a href="about:blank//install/x{@u_id}x">install</a>
          <xsl:for-each select="l">
            <xsl:text> · </xsl:text>
            <a href="about:blank//1/x{@l_id}x">download<xsl:if test="@l_server"> (<xsl:value-of select="@l_server"/>)</xsl:if></a>
          </xsl:for-each>
        </td>
      </tr>
    </xsl:for-each>
    <xsl:if test="l">
      <tr class="sub">
        <td colspan="5" class="links">
          <xsl:for-each select="l">
            <a href="about:blank//10/x{@l_id}x"><xsl:value-of select="@l_name"/><xsl:if test="not(@l_name)">Link <xsl:value-of select="@l_id"/></xsl:if></a>
            <a href="about:blank//web/x{@l_id}x" class="muted">↗</a>
          </xsl:for-each>
        </td>
      </tr>
    </xsl:if>
  </xsl:template>
</xsl:stylesheet>
