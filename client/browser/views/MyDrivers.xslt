<?xml version="1.0" encoding="UTF-8"?>
<!-- My Drivers: each graphics driver with the version it was identified as, its ratings, the
     updates that apply to it and its links. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="ViewCommon.xsl"/>
  <xsl:output method="html" encoding="UTF-8" indent="no" doctype-system="about:legacy-compat"/>

  <xsl:template match="/">
    <xsl:variable name="apps" select="//a[not(@a_manage = '0')]"/>
    <html>
      <xsl:call-template name="head"><xsl:with-param name="title">My Drivers</xsl:with-param></xsl:call-template>
      <body>
        <div class="bar">
          <b>My Drivers</b>
          <span>
            <xsl:value-of select="count($apps)"/> installed ·
            <xsl:value-of select="count($apps[u[@u_status = 'cur' or @u_status = 'any']])"/> with updates to apply
          </span>
        </div>
        <div class="wrap">
          <xsl:choose>
            <xsl:when test="not($apps)">
              <div class="empty"><b>No drivers found yet</b>Press Search Drivers to look for the graphics drivers installed on this computer.</div>
            </xsl:when>
            <xsl:otherwise>
              <xsl:apply-templates select="$apps" mode="card">
                <xsl:sort select="translate(@a_name, 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')"/>
              </xsl:apply-templates>
            </xsl:otherwise>
          </xsl:choose>
        </div>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="a" mode="card">
    <xsl:variable name="state"><xsl:call-template name="state"/></xsl:variable>
    <xsl:variable name="applies" select="u[@u_status = 'cur' or @u_status = 'any']"/>
    <div class="card {$state}">
      <div class="title">
        <span class="name"><xsl:value-of select="@a_name"/></span>
        <xsl:call-template name="version"/>
      </div>
      <div class="where"><xsl:call-template name="where"/></div>
      <xsl:apply-templates select="r" mode="rating"/>
      <xsl:choose>
        <xsl:when test="$applies">
          <h4>Updates to apply</h4>
          <xsl:apply-templates select="$applies" mode="patch"/>
        </xsl:when>
        <xsl:when test="$state = 'newer'">
          <h4>Updates</h4><span class="muted">A newer version is known, but no update leads to it from this version.</span>
        </xsl:when>
        <xsl:when test="$state = 'current'">
          <h4>Updates</h4><span class="ok">Up to date: no updates to apply.</span>
        </xsl:when>
      </xsl:choose>
      <xsl:if test="l">
        <h4>Links and downloads</h4>
        <xsl:apply-templates select="l" mode="link"/>
      </xsl:if>
    </div>
  </xsl:template>
</xsl:stylesheet>
